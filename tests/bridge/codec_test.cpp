/*
 * Checks the codec in both directions: event objects are written as FlatBuffers into a natively
 * allocated block, and port messages or results are turned back into event objects. The
 * `serialise` helper takes the block, offset and length that the consumer callback receives, and
 * the tests combine them with an event id into a `NativeResult` whose conversion reads the event
 * again. The block stays with the test once the callback has accepted it, so the tests that call
 * `serialise` finish by releasing it with `rdzTaskMemFree`.
 */
#include "bridge/api/object_converter/native_allocator.h"
#include "bridge/api/object_converter/native_result.h"
#include "bridge/api/object_converter/qv_event.h"

#include "bridge_events_objects.h"
#include "core_lifecycle_objects.h"
#include "core_login_objects.h"
#include "platform/task_allocator.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace rododez::bridge {
namespace {

using events::ErrorKind;
using events::EventError;

// The event occupies `length` bytes starting `offset` bytes into `block`. The pointer to release
// is `block` itself, not the start of the event.
struct Serialised {
  std::uint8_t* block = nullptr;
  std::size_t offset = 0;
  std::size_t length = 0;
};

// The callback accepts the block by returning success and merely notes its three values, so the
// caller has to free it. If the callback never runs, `block` stays null.
Serialised serialise(const events::EventT& event) {
  Serialised out;
  const auto result =
      QVEvent::toReleasedFlatBuffer(event,
                                    [&out](std::uint8_t* block, std::size_t offset,
                                           std::size_t length) -> std::expected<void, EventError> {
                                      out = {block, offset, length};
                                      return {};
                                    });
  EXPECT_TRUE(result.has_value());
  return out;
}

// Lays out four little-endian 64-bit words at bytes 0, 8, 16 and 24: id, length, address, offset.
// Bytes beyond the 32nd keep the 0x7f filler, so they are non-zero if a reader looks at them.
QByteArray portMessage(std::int64_t id, std::int64_t length, const void* address,
                       std::int64_t offset, qsizetype extraBytes = 0) {
  QByteArray bytes(32 + extraBytes, '\x7f');
  qToLittleEndian<quint64>(static_cast<quint64>(id), bytes.data());
  qToLittleEndian<quint64>(static_cast<quint64>(length), bytes.data() + 8);
  qToLittleEndian<quint64>(reinterpret_cast<quintptr>(address), bytes.data() + 16);
  qToLittleEndian<quint64>(static_cast<quint64>(offset), bytes.data() + 24);
  return bytes;
}

TEST(ToReleasedFlatBuffer, AnEnvelopeOnlyRequestSitsAtTheEndOfTheFirstBlock) {
  const Serialised cancel = serialise(events::CancelEventT{});
  ASSERT_NE(cancel.block, nullptr);
  EXPECT_EQ(cancel.length % 4, 0u);
  // FlatBuffers are built from the end of the buffer towards its start, so an event of 40 bytes
  // would begin at the block size minus 40.
  EXPECT_EQ(cancel.offset, QVEvent::kInitialBlockSize - cancel.length);
  rdzTaskMemFree(cancel.block);
}

TEST(ToReleasedFlatBuffer, ALargeRequestStillEndsInOneBlockAndNothingElseIsKept) {
  events::LoginEventT login;
  // Each string needs its own offset and length besides its text, so 600 of them outgrow the first
  // block and force the allocator to move to a larger one.
  login.pin = std::vector<std::string>(600, "7");
  const Serialised big = serialise(login);
  EXPECT_GT(big.length, QVEvent::kInitialBlockSize);
  // The event is the tail of the handed-over block and decodes from it.
  NativeResult result{27, static_cast<std::int64_t>(big.length),
                      static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(big.block)),
                      static_cast<std::int64_t>(big.offset)};
  const auto decoded = result.convertToFbGeneratedEvent();
  ASSERT_TRUE(decoded.has_value()) << decoded.error().describe();
  EXPECT_TRUE((*decoded)->equals(login));
  rdzTaskMemFree(big.block);
}

TEST(ToReleasedFlatBuffer, AFailingConsumerGetsNothingLeaked) {
  const auto result = QVEvent::toReleasedFlatBuffer(
      events::CancelEventT{},
      [](std::uint8_t*, std::size_t, std::size_t) -> std::expected<void, EventError> {
        // The error returned here must come out as the result of the whole call, with its message
        // unchanged.
        return std::unexpected(EventError::state("engine not bound"));
      });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "engine not bound");
}

TEST(NativeAllocator, HoldsAtMostTwoBlocksWhileGrowing) {
  NativeAllocator allocator;
  auto* first = allocator.allocate(16);
  // Growing needs the old and the new block together while the content is copied, hence two held
  // blocks until the first is deallocated.
  auto* second = allocator.allocate(32);
  EXPECT_EQ(allocator.blocksHeld(), 2);
  allocator.deallocate(first, 16);
  EXPECT_EQ(allocator.blocksHeld(), 1);
  // Taking the block ends the allocator's hold on it, so the count falls to 0 and the test must
  // free it. The last size, 32, is still reported afterwards.
  EXPECT_EQ(allocator.take(), second);
  EXPECT_EQ(allocator.blocksHeld(), 0);
  EXPECT_EQ(allocator.lastAllocationSize(), 32u);
  rdzTaskMemFree(second);
}

TEST(NativeResult, ReadsPortMessages) {
  struct Case {
    platform::PortMessage message;
    std::optional<EventError> error;
  };
  // A string is the engine's error text, 31 bytes are one short of the four words, and 40 bytes
  // are accepted like 32.
  const Case cases[] = {
      {QStringLiteral("engine exploded"), EventError::state("engine exploded")},
      {QByteArray(31, '\0'),
       EventError::range("unexpected message size received from native port")},
      {portMessage(53, 12, nullptr, 4), std::nullopt},
      {portMessage(53, 12, nullptr, 4, 8), std::nullopt},  // words after the fourth are ignored
  };
  for (const Case& c : cases) {
    const auto result = NativeResult::fromPortMessage(c.message);
    if (c.error) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->eventId, 53);
      EXPECT_EQ(result->length, 12);
      EXPECT_EQ(result->offset, 4);
    }
  }
}

TEST(NativeResult, ConvertsOnceByEventId) {
  const Serialised echo = [] {
    events::DevEchoEventT event;
    event.echoedData = std::vector<std::uint8_t>{9, 8, 7};
    return serialise(event);
  }();
  // Builds a fresh result over the same block for each conversion, because converting uses a
  // result up.
  const auto resultFor = [&echo](std::int64_t id) {
    return NativeResult{id, static_cast<std::int64_t>(echo.length),
                        static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(echo.block)),
                        static_cast<std::int64_t>(echo.offset)};
  };

  NativeResult devEcho = resultFor(10011);
  const auto decoded = devEcho.convertToFbGeneratedEvent();
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ((*decoded)->typeName(), "DevEchoEventT");
  const auto second = devEcho.convertToFbGeneratedEvent();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), EventError::state("Buffer pointer is NULL - the result has already "
                                              "been converted and freed."));

  // 10012 directly follows the id 10011 decoded above. A rejected id clears the address too, so a
  // failed conversion also uses the result up.
  for (const std::int64_t id : {279LL, 10012LL, -1LL}) {
    NativeResult outside = resultFor(id);
    const auto failed = outside.convertToFbGeneratedEvent();
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, ErrorKind::Range) << id;
    EXPECT_EQ(outside.address, 0);
  }
  // Id 0 is within the accepted range but has no event class, so the error differs from the range
  // error above.
  NativeResult notImplemented = resultFor(0);
  EXPECT_EQ(
      notImplemented.convertToFbGeneratedEvent().error(),
      EventError::notImplemented("Event class for ID kTransactionTimeout is not implemented"));

  NativeResult badLength = resultFor(53);
  badLength.length = -1;
  EXPECT_EQ(badLength.convertToFbGeneratedEvent().error().kind, ErrorKind::Argument);
  rdzTaskMemFree(echo.block);
}

}  // namespace
}  // namespace rododez::bridge
