/*
 * Checks how event objects are packed into FlatBuffers and read back. One group of tests compares
 * packed bytes with fixed hex text; the others feed buffers to the decoder that unpackers() holds
 * under an event's id and check the object or the typed error that comes back. The input buffers
 * come from our own packing, from the schema fixture's JSON parser, or from bytes laid out or
 * damaged by hand. Tests that look at an event's fields go through decodeAs, which turns the
 * decoded base object into the concrete type; tests that need only the error or the base class
 * call unpackers() themselves.
 */
#include "events/event_registry.h"
#include "events/schema_fixture.h"

#include "bridge_events_objects.h"
#include "core_engine_state_objects.h"
#include "core_http_objects.h"
#include "core_identity_tokens_objects.h"
#include "core_lifecycle_objects.h"
#include "core_login_objects.h"
#include "core_properties_objects.h"
#include "messaging_conversations_objects.h"
#include "screen_content_sections_objects.h"
#include "screen_content_services_objects.h"

#include <gtest/gtest.h>

#include <random>

namespace rododez::events {
namespace {

using testing::packToBytes;

// The high half of a byte is written first, so 0x2c gives "2c". Each byte takes exactly two
// characters, which lets a test halve a position found in the text to get a byte index.
std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (const auto byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// The object is copied out by value, because the pointer that holds it ends with this call. The id
// must be the one Object is registered under: the cast checks the concrete type at run time and
// its result is dereferenced at once.
template <typename Object>
std::expected<Object, EventError> decodeAs(int id, const std::vector<std::uint8_t>& bytes) {
  auto decoded = unpackers()[static_cast<std::size_t>(id)](bytes);
  if (!decoded) return std::unexpected(decoded.error());
  return *dynamic_cast<Object*>(decoded->get());
}

// JSON that the parser refuses marks the test as failed and prints the parser's message, but the
// empty vector is still returned and the test goes on. ASSERT could not be used here, since it
// needs a function that returns nothing.
std::vector<std::uint8_t> fromJson(const std::string& table, const std::string& json) {
  std::string error;
  auto bytes = testing::bufferFromJson(table, json, &error);
  EXPECT_FALSE(bytes.empty()) << error;
  return bytes;
}

// The requests the application builds, byte for byte as the engine receives them.
TEST(RequestBytes, RestartEvent) {
  RestartEventT restart;
  restart.locale = "de";
  VersionT version;
  version.majorVersion = 1;
  version.minorVersion = 2;
  version.buildNumber = 345;
  restart.version = version;
  restart.windowsAppName = "Rododez";
  // The first word, 0x20, puts the table at byte 32. The table's own first word, 0x1a, leads 26
  // bytes back to the vtable at byte 6, whose length of 26 means (26 - 4) / 2 = 11 slots. Numbers
  // are little-endian, so build number 345 (0x159) reads 59010000.
  EXPECT_EQ(hex(packToBytes(restart)),
            "2000000000001a001400100000000c00080004000000000000000000000000001a00000010000000240000"
            "00300000002f00000007000000526f646f64657a000c0010000c000800040000000c000000590100000200"
            "0000010000000200000064650000");
}

TEST(RequestBytes, HttpRequests) {
  CreateHttpCommonRequestEventT post;
  post.url = "https://idp.example/login";
  post.httpMethod = schema::CreateHttpCommonRequestHttpMethod::kPost;
  post.body = "a=1&b=2";
  post.contentType = "application/x-www-form-urlencoded";
  // These bytes are a field apart from the body: they land in slot 9 as a vector of length 8,
  // while the body goes to slot 4 as a string.
  post.requestBytes = std::vector<std::uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8'};
  HttpHeaderT accept;
  accept.name = "Accept";
  accept.value = "text/html";
  HttpHeaderT client;
  client.name = "X-Client";
  client.value = "abc";
  post.headers = std::vector<HttpHeaderT>{accept, client};
  // Both headers share one vtable, because the builder stores equal vtables once. The X-Client
  // header lies at byte 100 and its first word, dcffffff, is -36, so its vtable is at 100 + 36 =
  // 136. The Accept header follows at byte 144 and reaches the same vtable with a distance of 8.
  EXPECT_EQ(
      hex(packToBytes(post)),
      "2c000000000026002c0028000000240020001c00000018000000000014001000000000000f000e00080007002600"
      "00"
      "00000000001e000000000000001c0000007800000080000000a400000001000000a8000000930000000200000034"
      "0000"
      "0004000000dcffffff080000000c000000030000006162630008000000582d436c69656e740000000008000c0008"
      "0004"
      "0008000000080000001400000009000000746578742f68746d6c0000000600000041636365707400000800000031"
      "32"
      "333435363738210000006170706c69636174696f6e2f782d7777772d666f726d2d75726c656e636f646564000000"
      "07"
      "000000613d3126623d32001900000068747470733a2f2f6964702e6578616d706c652f6c6f67696e000000");

  // An empty body and an empty header map are present, not absent; slot 15 keeps its default 30.
  CreateHttpCommonRequestEventT get;
  // No content type is set, so slot 6 stays zero and the table is one offset shorter, 0x28 bytes
  // where the first request had 0x2c. The method is not set either, yet slot 3 is present and
  // holds 0, since our packing writes scalars whatever their value.
  get.url = "https://idp.example/";
  get.body = "";
  get.requestBytes = std::vector<std::uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8'};
  get.headers = std::vector<HttpHeaderT>{};
  EXPECT_EQ(
      hex(packToBytes(get)),
      "2c0000000000260028002400000020001c001800000000000000000014001000000000000f000e00080007"
      "0026000000000000001e00000000000000180000001800000020000000000000002000000093000000000000"
      "0008000000313233343536373800000000000000001400000068747470733a2f2f6964702e6578616d706c65"
      "2f00000000");
}

TEST(RequestBytes, SetAuthorisationCodeEvent) {
  SetAuthorisationCodeEventT event;
  event.tenantId = "tenant1";
  event.authorisationCode = "abc123";
  event.clientId = "client-a";
  // Slot 3 is a scalar that the test leaves alone. It still takes up four zero bytes, between the
  // offset of the code (0x20) and that of the tenant (0x24).
  EXPECT_EQ(hex(packToBytes(event)),
            "14000000100018001400000010000c00080004001000000014000000200000000000000024000000d30000"
            "0008000000636c69656e742d61000000000600000061626331323300000700000074656e616e743100");
  // An empty code keeps its offset and gets a string of its own: a zero length, the closing zero
  // byte and padding, eight bytes where "abc123" needed twelve. That brings the tenant four bytes
  // nearer, so its offset falls from 0x24 to 0x20.
  event.authorisationCode = "";
  EXPECT_EQ(hex(packToBytes(event)),
            "14000000100018001400000010000c00080004001000000014000000200000000000000020000000d30000"
            "0008000000636c69656e742d610000000000000000000000000700000074656e616e743100");
}

TEST(RequestBytes, SetPropertyEvent) {
  SetPropertyEventT name;
  name.propertyName = "QV.DeviceName";
  // The value is a byte vector and has no closing zero. Its length word and ten bytes make 14, so
  // two bytes of padding follow before the length of the name, 0x0d, can start on a multiple of
  // four.
  name.propertyValue = std::vector<std::uint8_t>{'R', 'o', 'd', 'o', 'd', 'e', 'z', '-', 'P', 'C'};
  name.propertyType = schema::PropertyType::k3;
  name.propertyOwner = schema::PropertyOwnerType::k0;
  EXPECT_EQ(hex(packToBytes(name)),
            "18000000140020001c0000001800140010000c000800040014000000000000000000000000000000030000"
            "000c00000018000000320000000a000000526f646f64657a2d504300000d00000051562e44657669636"
            "54e616d65000000");
  SetPropertyEventT nonce;
  nonce.propertyName = "QV.fcmQrCodeNonce";
  // Eight bytes already end on a multiple of four, so the length of the name, 0x11, follows
  // without padding.
  nonce.propertyValue = std::vector<std::uint8_t>{'M', 'T', 'I', 'z', 'N', 'D', 'U', '='};
  nonce.propertyType = schema::PropertyType::k3;
  nonce.propertyOwner = schema::PropertyOwnerType::k1;
  EXPECT_EQ(hex(packToBytes(nonce)),
            "18000000140020001c0000001800140010000c000800040014000000000000000000000001000000030000"
            "000c0000001400000032000000080000004d54497a4e44553d1100000051562e66636d5172436f64654e6f"
            "6e6365000000");
}

TEST(RequestBytes, ClearIamTokenCacheEvent) {
  ClearIamTokenCacheEventT event;
  UserIdentifierT user;
  user.tenantId = "tenant1";
  user.userId = "user-42";
  event.user = user;
  // The user is a table with a vtable of its own. The event holds the offset 0x10 at byte 24,
  // which leads to the user at byte 40, right behind that second vtable at byte 32.
  EXPECT_EQ(hex(packToBytes(event)),
            "100000000c0010000c000000080004000c0000000000000010000000ca00000008000c0008000400080000"
            "00080000001000000007000000757365722d3432000700000074656e616e743100");
}

TEST(Packing, EnvelopeOnlyEventsListEverySlotAndSetOnlyTheEventId) {
  CancelEventT cancel;
  const auto bytes = packToBytes(cancel);
  // root offset, then a vtable of two entries (slot 1 absent), then the table with the id.
  const auto root = bytes[0];
  // A table's first word is its distance from its vtable, so subtracting it gives the byte where
  // the vtable starts. Reading single bytes is enough because both numbers stay below 256 in a
  // buffer this small.
  const auto vtable = static_cast<std::size_t>(root - bytes[root]);
  EXPECT_EQ(bytes[vtable], 8);      // vtable length: 4 + 2 slots
  EXPECT_NE(bytes[vtable + 4], 0);  // slot 0 present
  EXPECT_EQ(bytes[vtable + 6], 0);  // slot 1 absent
  EXPECT_EQ(bytes.size() % 4, 0u);
}

// The twelve bytes are the smallest table there is. The root offset 8 leads to the table at byte
// 8, whose first word steps 4 back to the vtable at byte 4; that vtable's length of 4 covers only
// its own header, so it lists no slots.
TEST(Unpacking, AbsentFieldsReadAsTheirDefaults) {
  // An empty LowMemoryEvent: its own id, level member 0, no description.
  const auto empty = decodeAs<LowMemoryEventT>(276, {8, 0, 0, 0, 4, 0, 4, 0, 4, 0, 0, 0});
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->eventid, EventId::kLowMemory);
  EXPECT_EQ(toValue(empty->level), 0);
  EXPECT_FALSE(empty->description.has_value());
  // An absent connection state is member 0 (connected), not -1.
  const auto connection =
      decodeAs<ServerConnectionEventT>(94, fromJson("ServerConnectionEvent", "{}"));
  ASSERT_TRUE(connection.has_value());
  EXPECT_EQ(toValue(connection->connectionStatus), 0);
}

// The number given to unpackers() picks the decoder, and slot 0 only has to hold some member of
// EventId. A LowMemoryEvent that carries 27 therefore decodes and keeps 27, while 300 is no member
// and fails the event.
TEST(Unpacking, EventIdSlotIsCheckedButNotComparedWithTheTable) {
  struct Case {
    int slot0;
    bool decodes;
  };
  for (const Case c : {Case{-1, true}, Case{27, true}, Case{10012, true}, Case{300, false}}) {
    // The parser takes a plain integer for an enum field without looking for a matching member, so
    // even 300 reaches our decoder instead of being stopped in the JSON.
    const auto decoded = decodeAs<LowMemoryEventT>(
        276, fromJson("LowMemoryEvent", "{\"eventid\": " + std::to_string(c.slot0) + "}"));
    ASSERT_EQ(decoded.has_value(), c.decodes) << c.slot0;
    if (c.decodes) {
      EXPECT_EQ(toValue(decoded->eventid), c.slot0);
    } else {
      EXPECT_EQ(decoded.error(), EventError::state("Invalid value 300 for bit flag enum EventId"));
    }
  }
}

// One input with its expected outcome. The JSON builder finds a table by name and the decoder is
// found by number, so table and id must belong together.
struct EnumRow {
  std::string table;
  int id;
  std::string json;
  std::string error;  // empty when the event decodes
};

// A value must be a member, not merely lie between the lowest and the highest: currentStatus 100
// is accepted and 12 is refused. The elements of an enum vector are checked as signed numbers, and
// a contentType of 3 two sections down is enough to fail the event.
TEST(Unpacking, EnumeratedValuesOutsideTheirRangeFailTheWholeEvent) {
  const std::vector<EnumRow> rows = {
      {"LoginResultEvent", 53, R"({"status": 53})", ""},
      {"LoginResultEvent", 53, R"({"status": 54})",
       "Invalid value 54 for bit flag enum StatusType"},
      {"MessageStatusUpdateEvent", 96, R"({"currentStatus": 100})", ""},
      {"MessageStatusUpdateEvent", 96, R"({"currentStatus": 12})",
       "Invalid value 12 for bit flag enum MessageStatus"},
      {"GetConversationListEntryResultEvent", 118,
       R"({"conversationMetaData": {"tagTypes7": [0, 1]}})", ""},
      {"GetConversationListEntryResultEvent", 118,
       R"({"conversationMetaData": {"tagTypes7": [0, -1]}})",
       "Invalid value -1 for bit flag enum TagType"},
      {"GetConversationListEntryResultEvent", 118,
       R"({"conversationMetaData": {"tagTypes7": [-128]}})",
       "Invalid value -128 for bit flag enum TagType"},
      {"GetTiloriaSectionResultEvent", 258,
       R"({"section": {"contentEntries": [{"section": {"contentEntries": [{"contentType": 2}]}}]}})",
       ""},
      {"GetTiloriaSectionResultEvent", 258,
       R"({"section": {"contentEntries": [{"section": {"contentEntries": [{"contentType": 3}]}}]}})",
       "Invalid value 3 for bit flag enum TiloriaContentType"},
  };
  for (const EnumRow& row : rows) {
    SCOPED_TRACE(row.table + " " + row.json);
    const auto decoded =
        unpackers()[static_cast<std::size_t>(row.id)](fromJson(row.table, row.json));
    if (row.error.empty()) {
      ASSERT_TRUE(decoded.has_value()) << decoded.error().describe();
      // What decodes must also survive our own packing. The event is packed, decoded again and
      // compared through the base class, so the loop needs no concrete type for its rows.
      const auto again = unpackers()[static_cast<std::size_t>(row.id)](packToBytes(**decoded));
      ASSERT_TRUE(again.has_value());
      EXPECT_TRUE((*again)->equals(**decoded));
    } else {
      ASSERT_FALSE(decoded.has_value());
      EXPECT_EQ(decoded.error(), EventError::state(row.error));
    }
  }
}

// 4294967295 is 2^32 - 1, with all 32 bits set; a signed read would give -1. Its four ff bytes
// must also turn up again after packing.
TEST(Unpacking, ScalarsKeepTheirFullRange) {
  const auto search = decodeAs<SearchTiloriaServicesEventT>(
      204, fromJson("SearchTiloriaServicesEvent", R"({"number3": 4294967295})"));
  ASSERT_TRUE(search.has_value());
  EXPECT_EQ(search->number3, 4294967295u);
  const auto bytes = packToBytes(*search);
  EXPECT_NE(hex(bytes).find("ffffffff"), std::string::npos);
}

TEST(Unpacking, ABooleanByteOfTwoReadsTrueAndPacksAsOne) {
  flatbuffers::FlatBufferBuilder builder;
  const auto start = builder.StartTable();
  // AddElement takes a vtable offset, not a slot number. The offset is 4 + 2 * slot, so 4 is slot
  // 0, the event id, and 8 is slot 2, the boolean.
  builder.AddElement<std::int32_t>(4, 156);
  builder.AddElement<std::uint8_t>(8, 2);
  builder.Finish(flatbuffers::Offset<void>(builder.EndTable(start)));
  const std::vector<std::uint8_t> bytes(builder.GetBufferPointer(),
                                        builder.GetBufferPointer() + builder.GetSize());
  const auto decoded = decodeAs<EnableOpenCensusTracingEventT>(156, bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->bool2);
  const auto json = testing::jsonFromBuffer("EnableOpenCensusTracingEvent", packToBytes(*decoded));
  EXPECT_NE(json.find("\"bool2\": true"), std::string::npos) << json;
}

// An empty text is packed as a string of length zero, while a missing one leaves its slot at zero.
// The optional must tell the two apart after a round trip.
TEST(Unpacking, EmptyAndAbsentTextsStayApart) {
  LowMemoryEventT event;
  event.description = "";
  const auto present = decodeAs<LowMemoryEventT>(276, packToBytes(event));
  ASSERT_TRUE(present.has_value());
  EXPECT_EQ(present->description, std::optional<std::string>(""));
  event.description.reset();
  const auto absent = decodeAs<LowMemoryEventT>(276, packToBytes(event));
  ASSERT_TRUE(absent.has_value());
  EXPECT_FALSE(absent->description.has_value());
}

TEST(Unpacking, TextThatIsNotUtf8IsAFormatError) {
  LowMemoryEventT event;
  event.description = "abc";
  auto bytes = packToBytes(event);
  const auto hexText = hex(bytes);
  const auto at = hexText.find("616263") / 2;
  // Replacing the b leaves the length and all offsets as they were, so the structure still holds
  // and only the text check can refuse the buffer. Hence the kind is Format and not Range.
  bytes[at + 1] = 0xC0;  // an overlong lead byte
  const auto decoded = unpackers()[276](bytes);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error().kind, ErrorKind::Format);
}

TEST(Unpacking, ABadByteAfterAWordOfPlainTextStillFailsNamingTheField) {
  LowMemoryEventT event;
  // The b that gets replaced is at index 19 of these 21 characters, behind two full eight-byte
  // words of plain text, so a check that stops after the first words would miss it.
  event.description = "plain text, then: abc";
  auto bytes = packToBytes(event);
  const auto at = hex(bytes).find("616263") / 2;
  bytes[at + 1] = 0xFF;
  const auto decoded = unpackers()[276](bytes);
  ASSERT_FALSE(decoded.has_value());
  EXPECT_EQ(decoded.error(),
            EventError::format("Invalid UTF-8 in string field LowMemoryEvent.description"));
}

// Plain text passes a word at a time; each sequence must be judged alike wherever it falls
// against the word boundaries, with or without text after it.
TEST(StrictText, EachSequenceIsJudgedAlikeAtEveryPosition) {
  struct Case {
    std::string_view sequence;
    bool valid;
  };
  const Case cases[] = {
      {"\xC3\xA9", true},           // é
      {"\xF0\x9F\x98\x80", true},   // an emoji, four bytes
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\x80", false},              // a continuation byte without a lead
      {"\xE2\x82", false},          // cut short
  };
  for (const auto& [sequence, valid] : cases) {
    // The 18 start positions reach past two eight-byte words; with seven letters in front, a
    // two-byte sequence is split across a word boundary. With nothing after it the sequence ends
    // the text, and with nine letters plain text follows, so the cut-short E2 82 meets both the
    // end and a b that is no continuation byte.
    for (std::size_t before = 0; before <= 17; ++before) {
      for (const std::size_t after : {std::size_t{0}, std::size_t{9}}) {
        const std::string text =
            std::string(before, 'a') + std::string(sequence) + std::string(after, 'b');
        EXPECT_EQ(isValidUtf8(text), valid) << hex({text.begin(), text.end()});
      }
    }
  }
}

// Builds a chain of messages, each holding the next: depth 3 gives "level 3" around "level 2"
// around "level 1". The innermost leaves messages10 absent, which ends the recursion.
MessageT nestedMessages(int depth) {
  MessageT message;
  message.text1 = "level " + std::to_string(depth);
  if (depth > 1) message.messages10 = std::vector<MessageT>{nestedMessages(depth - 1)};
  return message;
}

TEST(Unpacking, NestingIsReadCompletelyUpToTheLimitAndRefusedBeyond) {
  GetConversationResultEventT shallow;
  shallow.messages = std::vector<MessageT>{nestedMessages(20)};
  const auto decoded = decodeAs<GetConversationResultEventT>(70, packToBytes(shallow));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(*decoded, shallow);

  // The test places the limit somewhere between 20 and 200 messages without fixing the number.
  // Nesting beyond it is refused with the same kind, Range, as an offset that leaves the buffer.
  GetConversationResultEventT deep;
  deep.messages = std::vector<MessageT>{nestedMessages(200)};
  const auto refused = decodeAs<GetConversationResultEventT>(70, packToBytes(deep));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, ErrorKind::Range);
}

TEST(Unpacking, MalformedBuffersFailTyped) {
  LowMemoryEventT event;
  event.description = "memory";
  const auto valid = packToBytes(event);
  // Each shorter prefix is tried, from the empty buffer up to one byte less than the whole. A cut
  // that removes nothing but padding may still decode, so only the kind of a refusal is checked.
  for (std::size_t length = 0; length < valid.size(); ++length) {
    const std::vector<std::uint8_t> truncated(valid.begin(),
                                              valid.begin() + static_cast<long>(length));
    const auto decoded = unpackers()[276](truncated);
    if (!decoded) {
      EXPECT_EQ(decoded.error().kind, ErrorKind::Range) << length;
    }
  }
  // A root offset pointing past the end.
  const std::vector<std::uint8_t> pastTheEnd = {0xF0, 0, 0, 0, 0, 0, 0, 0};
  // The root offset 0xF0 asks for a table at byte 240 of an eight-byte buffer.
  EXPECT_EQ(unpackers()[276](pastTheEnd).error().kind, ErrorKind::Range);
  // What a refusal says: the size or the fault, and the table that was expected.
  EXPECT_EQ(unpackers()[276](std::vector<std::uint8_t>{1, 2}).error(),
            EventError::range("Buffer of 2 bytes is too short for a LowMemoryEventT"));
  EXPECT_EQ(unpackers()[276](pastTheEnd).error(),
            EventError::range("Malformed buffer for LowMemoryEventT: an offset, length or count "
                              "lies outside the buffer, or the nesting is too deep"));
}

// Every byte of every full table flipped: each input decodes or fails with a typed error. Run
// under the sanitizers too, so an out-of-bounds read shows up even when it does not crash.
TEST(Unpacking, ByteFlipsNeverCrash) {
  // The fixed seed gives the same flips on each run over the same schema, so a failure can be
  // repeated.
  std::mt19937 random(20261214);
  for (const auto* table : testing::eventTables()) {
    const int id = testing::registeredId(*table);
    // unpackers() is indexed by id, so a table registered outside 0 to kDecodableIds - 1 must be
    // passed over before the lookup.
    if (id < 0 || id >= static_cast<int>(kDecodableIds)) continue;
    const auto valid = testing::bufferFromJson(table->name, testing::fullJson(*table));
    ASSERT_FALSE(valid.empty()) << table->name;
    for (std::size_t position = 0; position < valid.size(); ++position) {
      auto flipped = valid;
      // One bit changes per byte: a draw of 11 gives 11 % 8 = 3 and flips 0x08.
      flipped[position] ^= static_cast<std::uint8_t>(1u << (random() % 8));
      const auto decoded = unpackers()[static_cast<std::size_t>(id)](flipped);
      // A flip inside a number or a letter can leave an event that still decodes. Packing it as
      // well shows that whatever values got through can be written again.
      if (decoded) {
        (void)packToBytes(**decoded);
      } else {
        EXPECT_FALSE(decoded.error().message.empty());
      }
    }
  }
}

}  // namespace
}  // namespace rododez::events

namespace rododez::events {
namespace {

// A status that is absent and one sent with the default value look the same in the field itself,
// so only hasField can tell them apart.
TEST(Unpacking, ReceivedScalarsRememberWhetherTheyWerePresent) {
  const auto withStatus =
      decodeAs<LoginResultEventT>(53, fromJson("LoginResultEvent", R"({"status": 5})"));
  ASSERT_TRUE(withStatus.has_value());
  EXPECT_TRUE(withStatus->hasField(LoginResultEventT::Slots::status));
  const auto without = decodeAs<LoginResultEventT>(53, fromJson("LoginResultEvent", "{}"));
  ASSERT_TRUE(without.has_value());
  EXPECT_FALSE(without->hasField(LoginResultEventT::Slots::status));
  EXPECT_EQ(without->status, schema::StatusType::ok);  // the default it would otherwise pass for
  // Our own packing writes every scalar, so a round trip makes it present.
  const auto repacked = decodeAs<LoginResultEventT>(53, packToBytes(*without));
  ASSERT_TRUE(repacked.has_value());
  EXPECT_TRUE(repacked->hasField(LoginResultEventT::Slots::status));
}

}  // namespace
}  // namespace rododez::events
