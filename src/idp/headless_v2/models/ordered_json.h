#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>
#include <vector>

namespace rododez::idp {

// A JSON value that keeps the order of an object's members and tells integers from other
// numbers, as the form protocol needs: a form is posted back with its members in a fixed order,
// a text in several languages falls back to its first member, and "5.0" is not an integer.
class JsonValue;
// An object: members in document order, each name once (a repeated name keeps its first place and
// takes the later value).
class JsonObject {
 public:
  [[nodiscard]] const JsonValue* find(const QString& key) const;
  [[nodiscard]] bool contains(const QString& key) const { return find(key) != nullptr; }
  // Adds the member at the end, or replaces the value of a member of that name in place.
  void set(QString key, JsonValue value);
  [[nodiscard]] const std::vector<std::pair<QString, JsonValue>>& members() const;
  [[nodiscard]] bool empty() const;
  [[nodiscard]] std::size_t size() const;

  JsonObject();
  JsonObject(std::initializer_list<std::pair<QString, JsonValue>> members);
  JsonObject(const JsonObject&);
  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(const JsonObject&);
  JsonObject& operator=(JsonObject&&) noexcept;
  ~JsonObject();

  friend bool operator==(const JsonObject& a, const JsonObject& b);

 private:
  static constexpr std::size_t kLinearMembers = 8;
  [[nodiscard]] std::optional<std::size_t> indexOf(const QString& key) const;

  std::vector<std::pair<QString, JsonValue>> members_;
  // Position of each member by name, kept once the object has more than kLinearMembers.
  QHash<QString, std::size_t> index_;
};

using JsonArray = std::vector<JsonValue>;

class JsonValue {
 public:
  enum class Kind { null, boolean, integer, number, string, array, object };

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}                                        // NOLINT: null literal
  JsonValue(bool value) : value_(value) {}                            // NOLINT
  JsonValue(int value) : value_(std::int64_t{value}) {}               // NOLINT
  JsonValue(std::int64_t value) : value_(value) {}                    // NOLINT
  JsonValue(double value) : value_(value) {}                          // NOLINT
  JsonValue(QString value) : value_(std::move(value)) {}              // NOLINT
  JsonValue(const char* value) : value_(QString::fromUtf8(value)) {}  // NOLINT
  JsonValue(JsonArray value) : value_(std::make_shared<JsonArray>(std::move(value))) {}  // NOLINT
  JsonValue(JsonObject value)                                                            // NOLINT
      : value_(std::make_shared<JsonObject>(std::move(value))) {}

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(value_.index()); }
  [[nodiscard]] bool isNull() const { return kind() == Kind::null; }
  [[nodiscard]] bool isBool() const { return kind() == Kind::boolean; }
  [[nodiscard]] bool isInteger() const { return kind() == Kind::integer; }
  [[nodiscard]] bool isString() const { return kind() == Kind::string; }
  [[nodiscard]] bool isArray() const { return kind() == Kind::array; }
  [[nodiscard]] bool isObject() const { return kind() == Kind::object; }

  // Each accessor requires the matching kind.
  [[nodiscard]] bool toBool() const { return std::get<bool>(value_); }
  [[nodiscard]] std::int64_t toInteger() const { return std::get<std::int64_t>(value_); }
  [[nodiscard]] double toNumber() const { return std::get<double>(value_); }
  [[nodiscard]] const QString& toString() const { return std::get<QString>(value_); }
  [[nodiscard]] const JsonArray& toArray() const {
    return *std::get<std::shared_ptr<JsonArray>>(value_);
  }
  [[nodiscard]] const JsonObject& toObject() const {
    return *std::get<std::shared_ptr<JsonObject>>(value_);
  }

  // The kind's name for error texts: "null", "bool", "int", "double", "String", "List", "Map".
  [[nodiscard]] QString kindName() const;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, QString, std::shared_ptr<JsonArray>,
               std::shared_ptr<JsonObject>>
      value_;
};

// A JSON text that cannot be read.
class JsonFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a JSON text (UTF-8, RFC 8259, nothing but white space around the value). Raises
// JsonFormatError with the position of the fault.
JsonValue parseJson(QByteArrayView utf8);
JsonValue parseJson(const QString& text);
inline JsonValue parseJson(const QByteArray& utf8) { return parseJson(QByteArrayView(utf8)); }

// Writes the value compactly (no white space), members in their order, non-ASCII characters as
// they are (UTF-8), control characters, quote and backslash escaped.
QByteArray writeJson(const JsonValue& value);

}  // namespace rododez::idp
