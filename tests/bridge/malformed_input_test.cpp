// Engine replies far outside what the engine normally sends, through the real transport and the
// stand-in engine: a text of one megabyte arrives whole, nesting beyond the limit and tables
// shared at every level are refused before they are copied, and the port goes on delivering.
#include "bridge/domain/corvex_api.h"
#include "bridge/transport_fixture.h"
#include "core_transactions_objects.h"
#include "events/event_registry.h"
#include "events/slot_builder.h"
#include "messaging_conversations_generated.h"
#include "messaging_conversations_objects.h"
#include "messaging_records_generated.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rododez::testing {
namespace {

constexpr std::int32_t kDisplayConfirmationRequest = 40;
constexpr std::int32_t kGetConversationResult = 70;

QByteArray bytesOf(const flatbuffers::FlatBufferBuilder& builder) {
  return QByteArray(reinterpret_cast<const char*>(builder.GetBufferPointer()),
                    static_cast<qsizetype>(builder.GetSize()));
}

// A conversation whose messages share one reply list at every level: `fanOut` offsets to the same
// message per level, `levels` deep. Small on the wire, fanOut^levels tables when followed.
QByteArray sharedAtEveryLevel(int levels, int fanOut) {
  flatbuffers::FlatBufferBuilder builder;
  auto text = builder.CreateString("shared");
  schema::MessageBuilder leaf(builder);
  leaf.add_text1(text);
  flatbuffers::Offset<schema::Message> message = leaf.Finish();
  for (int level = 0; level < levels; ++level) {
    const std::vector<flatbuffers::Offset<schema::Message>> copies(static_cast<std::size_t>(fanOut),
                                                                   message);
    auto replies = builder.CreateVector(copies);
    schema::MessageBuilder parent(builder);
    parent.add_messages10(replies);
    message = parent.Finish();
  }
  auto messages = builder.CreateVector(std::vector<flatbuffers::Offset<schema::Message>>{message});
  builder.Finish(schema::CreateGetConversationResultEvent(
      builder, schema::EventId::kGetConversationResult, 0, messages));
  return bytesOf(builder);
}

events::MessageT nested(int depth) {
  events::MessageT message;
  message.text1 = "level " + std::to_string(depth);
  if (depth > 1) message.messages10 = std::vector<events::MessageT>{nested(depth - 1)};
  return message;
}

// Each malformed reply is followed by a small valid one, which must still arrive.
struct Delivery {
  RecordingListener listener{{kDisplayConfirmationRequest, kGetConversationResult}};
  std::unique_ptr<bridge::CorvexApi> api;

  explicit Delivery(std::unique_ptr<bridge::CorvexApi> created) : api(std::move(created)) {
    api->addListener(&listener);
  }
  ~Delivery() { api->removeListener(&listener); }

  void postThenMarker(std::int32_t id, const QByteArray& bytes) {
    standinPostEvent(id, bytes);
    events::DisplayConfirmationRequestEventT marker;
    marker.text = "marker";
    standinPostEvent(kDisplayConfirmationRequest, packEvent(marker));
    deliverPosted();
  }
};

class MalformedInputTest : public TransportTest {};

TEST_F(MalformedInputTest, AOneMegabyteTextArrivesWhole) {
  Delivery delivery(createApi());
  std::string text;
  const std::string piece = "Zahlung an Beispiel AG, CHF 1'000.00 \xE2\x82\xAC \xF0\x9F\x8F\xA6 ";
  while (text.size() < (1u << 20)) text += piece;
  events::DisplayConfirmationRequestEventT request;
  request.timeout = 60;
  request.text = text;
  delivery.postThenMarker(kDisplayConfirmationRequest, packEvent(request));

  ASSERT_EQ(delivery.listener.received.size(), 2u);
  const auto* received = dynamic_cast<const events::DisplayConfirmationRequestEventT*>(
      delivery.listener.received[0].get());
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->text, text);

  // The same megabyte with its last character cut in half is refused as a whole; the port goes on.
  request.text = text.substr(0, text.size() - 1);
  while (!request.text->empty() &&
         (static_cast<unsigned char>(request.text->back()) & 0xC0) == 0x80) {
    request.text->pop_back();
  }
  request.text->push_back('\xF0');
  delivery.listener.received.clear();
  delivery.postThenMarker(kDisplayConfirmationRequest, packEvent(request));
  ASSERT_EQ(delivery.listener.received.size(), 1u);
  EXPECT_EQ(
      dynamic_cast<const events::DisplayConfirmationRequestEventT&>(*delivery.listener.received[0])
          .text,
      "marker");
}

TEST_F(MalformedInputTest, NestingAndSharingBeyondTheLimitsAreRefusedBeforeAnyCopy) {
  struct Case {
    const char* what;
    QByteArray bytes;
    bool decodes;
  };
  events::GetConversationResultEventT deep;
  deep.messages = std::vector<events::MessageT>{nested(500)};
  events::GetConversationResultEventT withinLimit;
  withinLimit.messages = std::vector<events::MessageT>{nested(40)};
  const Case cases[] = {
      {"nested 500 deep", packEvent(deep), false},
      {"nested 40 deep", packEvent(withinLimit), true},
      {"shared 10 ways on 8 levels (10^8 tables)", sharedAtEveryLevel(8, 10), false},
      {"shared 2 ways on 60 levels", sharedAtEveryLevel(60, 2), false},
      {"shared 3 ways on 4 levels (120 tables)", sharedAtEveryLevel(4, 3), true},
  };
  Delivery delivery(createApi());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The decoder itself: a typed range error for what goes beyond the limits.
    const std::span<const std::uint8_t> span(
        reinterpret_cast<const std::uint8_t*>(c.bytes.constData()),
        static_cast<std::size_t>(c.bytes.size()));
    const auto decoded = events::unpackers()[kGetConversationResult](span);
    ASSERT_EQ(decoded.has_value(), c.decodes);
    if (!decoded) {
      EXPECT_EQ(decoded.error().kind, events::ErrorKind::Range);
    }

    // Through the port: only what decodes reaches the listener, and the marker always follows.
    delivery.listener.received.clear();
    delivery.postThenMarker(kGetConversationResult, c.bytes);
    ASSERT_EQ(delivery.listener.received.size(), c.decodes ? 2u : 1u);
    EXPECT_EQ(delivery.listener.received.back()->id(),
              static_cast<events::EventId>(kDisplayConfirmationRequest));
  }
}

}  // namespace
}  // namespace rododez::testing
