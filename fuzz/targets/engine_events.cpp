// Engine replies as the transport receives them: a port message of four words naming a block,
// decoded through NativeResult and the decoding table (every table passes the verifier first).
// Input: two little-endian bytes choose the event id, the rest is the block. A decoded event must
// survive a round trip: packed again and decoded, it equals itself.

#include <QByteArray>
#include <QtEndian>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge/api/object_converter/native_result.h"
#include "events/slot_builder.h"
#include "fuzz/fuzz_target.h"

namespace {

using rododez::bridge::NativeResult;

std::int64_t chooseId(std::uint16_t raw) {
  // Most inputs go to the decoding table; a few reach the echo event and the ids beyond the table.
  const auto table = static_cast<std::int64_t>(rododez::events::kDecodableIds);
  if (raw < 0xF000) return raw % table;
  if (raw < 0xF800) return NativeResult::kDevEchoId;
  return table + (raw & 0x7FF) - 0x400;  // below 0 and above the table
}

QByteArray portMessage(std::int64_t id, const std::vector<std::uint8_t>& block) {
  QByteArray message(32, '\0');
  const auto put = [&message](int index, std::int64_t value) {
    qToLittleEndian<quint64>(static_cast<quint64>(value), message.data() + index * 8);
  };
  put(0, id);
  put(1, static_cast<std::int64_t>(block.size()));
  put(2, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(block.data())));
  put(3, 0);
  return message;
}

void checkRoundTrip(std::int64_t id, const rododez::events::EventT& event) {
  rododez::events::SlotBuilder builder;
  builder.Finish(event.pack(builder));
  const std::vector<std::uint8_t> packed(builder.GetBufferPointer(),
                                         builder.GetBufferPointer() + builder.GetSize());
  auto again = NativeResult::fromPortMessage(portMessage(id, packed));
  if (!again) std::abort();
  auto decoded = again->convertToFbGeneratedEvent();
  if (!decoded || !(*decoded)->equals(event)) std::abort();
}

}  // namespace

int fuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    // Short port messages are refused before anything is read.
    const QByteArray message(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (NativeResult::fromPortMessage(message)) std::abort();
    return 0;
  }
  const std::int64_t id = chooseId(static_cast<std::uint16_t>(data[0] | (data[1] << 8)));
  // A block of exactly the input's size, so a read past its end is caught by the sanitizer.
  std::vector<std::uint8_t> block(data + 2, data + size);
  auto result = NativeResult::fromPortMessage(portMessage(id, block));
  if (!result) std::abort();
  auto event = result->convertToFbGeneratedEvent();
  if (event) checkRoundTrip(id, **event);
  // A second conversion of the same message is refused.
  if (result->convertToFbGeneratedEvent()) std::abort();
  return 0;
}
