#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace rododez::config {

// A configuration record that start-up writes exactly once and every part of the program reads
// afterwards, until the program ends. Reading it before it is written is a programming error and
// throws, naming the field.
template <class Record>
class ConfigInstance {
 public:
  explicit ConfigInstance(const char* name) : name_(name) {}

  [[nodiscard]] const Record& get() const {
    if (!value_) {
      throw std::logic_error("Field '" + std::string(name_) + "' has not been initialized.");
    }
    return *value_;
  }

  [[nodiscard]] bool isSet() const { return value_.has_value(); }

  // Writes the record; false (and nothing changes) when it was written before.
  bool set(Record record) {
    if (value_) {
      return false;
    }
    value_.emplace(std::move(record));
    return true;
  }

  // Forgets the record, so the next start-up writes it again.
  void reset() { value_.reset(); }

 private:
  const char* name_;
  std::optional<Record> value_;
};

}  // namespace rododez::config
