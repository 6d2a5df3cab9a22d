/*
 * Checks the array of decoders returned by unpackers(), which is indexed by event id, against the
 * tables found in the schema. Ids without a table must give a notImplemented error, and the others
 * must decode to the matching type and survive being packed and decoded again. The tests visit the
 * schema's tables through testing::eventTables() and use registeredId() to find the decoder for
 * each.
 */
#include "events/event_registry.h"
#include "events/schema_fixture.h"

#include "bridge_events_objects.h"
#include "event_id_objects.h"

#include <gtest/gtest.h>

#include <set>

namespace rododez::events {
namespace {

using testing::packToBytes;
using testing::registeredId;

// A table whose vtable has no entries: every slot is absent.
const std::vector<std::uint8_t> kEmptyTable = {8, 0, 0, 0, 4, 0, 4, 0, 4, 0, 0, 0};

// This set must change together with the schema: once one of these ids gains a table, both the
// error test and the exactly-one-table test below fail until the id is removed here.
const std::set<int> kIdsWithoutTable = {0,   122, 129, 130, 146, 152, 172, 173, 174, 175,
                                        176, 177, 178, 179, 180, 181, 215, 216, 217, 218};

TEST(DecodingTable, IdsWithoutATableSayWhichEventIsNotImplemented) {
  for (const int id : kIdsWithoutTable) {
    const auto name = EnumNameEventId(static_cast<EventId>(id));
    const auto decoded = unpackers()[static_cast<std::size_t>(id)](kEmptyTable);
    ASSERT_FALSE(decoded.has_value()) << id;
    EXPECT_EQ(decoded.error(), EventError::notImplemented(std::string("Event class for ID ") +
                                                          name + " is not implemented"));
  }
  // The literal text pins the enumerator name, which the loop above takes from EnumNameEventId on
  // the expected side.
  const auto zero = unpackers()[0](kEmptyTable);
  EXPECT_EQ(zero.error().message, "Event class for ID kTransactionTimeout is not implemented");
}

TEST(DecodingTable, EveryOtherIdHasExactlyOneTable) {
  std::set<int> registered;
  for (const auto* table : testing::eventTables()) {
    const int id = registeredId(*table);
    // Ids outside 0 to kDecodableIds - 1 have no slot in unpackers(), so they are skipped before
    // they can serve as an index.
    if (id < 0 || id >= static_cast<int>(kDecodableIds)) continue;
    // insert() returns false in second when the id is already present, which exposes two tables
    // claiming one id.
    EXPECT_TRUE(registered.insert(id).second) << "two tables for " << id;
  }
  for (int id = 0; id < static_cast<int>(kDecodableIds); ++id) {
    // Comparing two bools with NE acts as an exclusive or: an id fails if it is in both sets or in
    // neither.
    EXPECT_NE(registered.contains(id), kIdsWithoutTable.contains(id)) << "event id " << id;
  }
  const auto ids = idsWithTable();
  EXPECT_EQ(std::set<int>(ids.begin(), ids.end()), registered);
}

TEST(DecodingTable, AnEmptyTableDecodesToItsOwnTypeAndIdAndPacksBack) {
  for (const auto* table : testing::eventTables()) {
    const int id = registeredId(*table);
    if (id < 0 || id >= static_cast<int>(kDecodableIds)) continue;
    SCOPED_TRACE(table->name);
    const auto decoded = unpackers()[static_cast<std::size_t>(id)](kEmptyTable);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().describe();
    const EventT& event = **decoded;
    EXPECT_EQ(event.typeName(), table->name + "T");
    // The event id an absent slot 0 reads as is the default of that slot.
    EXPECT_EQ(toValue(event.id()), std::stoi(table->fields.Lookup("eventid")->value.constant));
    // The repacked bytes may differ from kEmptyTable, so the comparison is made on the decoded
    // objects.
    const auto again = unpackers()[static_cast<std::size_t>(id)](packToBytes(event));
    ASSERT_TRUE(again.has_value()) << again.error().describe();
    EXPECT_TRUE((*again)->equals(event));
  }
}

// flatc's own parser builds each table from JSON with every field set; our decoder reads it, our
// encoder packs it again, and flatc prints both buffers: the two texts must be equal.
TEST(DecodingTable, EveryTableRoundTripsThroughAnIndependentEncoder) {
  for (const auto* table : testing::eventTables()) {
    const int id = registeredId(*table);
    if (id < 0 || id >= static_cast<int>(kDecodableIds)) continue;
    SCOPED_TRACE(table->name);
    const std::string json = testing::fullJson(*table);
    std::string error;
    const auto original = testing::bufferFromJson(table->name, json, &error);
    // An empty buffer means the JSON was not accepted; the parser's error and the JSON are printed
    // to show which field caused it.
    ASSERT_FALSE(original.empty()) << error << "\n" << json;
    const auto decoded = unpackers()[static_cast<std::size_t>(id)](original);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().describe() << "\n" << json;
    const auto repacked = packToBytes(**decoded);
    // Text is compared because two encoders may lay out the same FlatBuffers table in different
    // bytes.
    EXPECT_EQ(testing::jsonFromBuffer(table->name, repacked),
              testing::jsonFromBuffer(table->name, original));
    // Decoding our own output again also checks equals() on fully populated events, where the
    // empty-table test covers only absent fields.
    const auto redecoded = unpackers()[static_cast<std::size_t>(id)](repacked);
    ASSERT_TRUE(redecoded.has_value());
    EXPECT_TRUE((*redecoded)->equals(**decoded));
  }
}

TEST(DecodingTable, DevEchoLiesOutsideTheTable) {
  DevEchoEventT echo;
  echo.echoedData = std::vector<std::uint8_t>{1, 2, 3};
  // This event goes through decodeDevEcho instead of an index into unpackers(), and the payload is
  // non-empty so that equals() has data to compare.
  const auto decoded = decodeDevEcho(packToBytes(echo));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ((*decoded)->id(), EventId::kDevEcho);
  EXPECT_TRUE((*decoded)->equals(echo));
}

}  // namespace
}  // namespace rododez::events
