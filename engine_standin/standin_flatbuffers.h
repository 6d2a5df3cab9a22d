#pragma once
// Reading the program's requests: a request is used only when its buffer verifies.

#include <flatbuffers/flatbuffers.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace standin {

// The request's table, or null when the bytes are not a valid buffer of it.
template <typename Table>
const Table* verifiedRoot(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
  flatbuffers::Verifier verifier(data, static_cast<std::size_t>(bytes.size()));
  if (!verifier.VerifyBuffer<Table>(nullptr)) return nullptr;
  return flatbuffers::GetRoot<Table>(data);
}

// A string field's text; empty when absent.
inline QString text(const flatbuffers::String* value) {
  return value == nullptr
             ? QString()
             : QString::fromUtf8(value->c_str(), static_cast<qsizetype>(value->size()));
}

}  // namespace standin
