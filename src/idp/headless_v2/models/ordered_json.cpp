/*
 * Reads JSON text into a tree of JsonValue and writes such a tree back as compact text. parseJson
 * runs a Parser once over the bytes: parseValue picks a reader by the first character, and the
 * readers move one shared cursor forward and report errors through fail. JsonObject keeps its
 * members in a vector for their order and adds a hash index when it grows. writeJson walks the
 * tree recursively and appends to a single buffer through put, which wipes a buffer before
 * replacing it.
 */
#include "idp/headless_v2/models/ordered_json.h"

#include "bridge/cx_event_builder/pin_texts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace rododez::idp {

// These members are defined here because JsonValue is still incomplete inside the class, where the
// vector of members could not yet be created, copied or destroyed.
JsonObject::JsonObject() = default;
JsonObject::JsonObject(std::initializer_list<std::pair<QString, JsonValue>> members) {
  // Going through set gives a repeated name the same treatment as in parsed text.
  for (const auto& [key, value] : members) set(key, value);
}
JsonObject::JsonObject(const JsonObject&) = default;
JsonObject::JsonObject(JsonObject&&) noexcept = default;
JsonObject& JsonObject::operator=(const JsonObject&) = default;
JsonObject& JsonObject::operator=(JsonObject&&) noexcept = default;
JsonObject::~JsonObject() = default;

std::optional<std::size_t> JsonObject::indexOf(const QString& key) const {
  // An empty index means that the object is still small, not that it has no members, so the vector
  // is searched instead.
  if (index_.isEmpty()) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
      if (members_[i].first == key) return i;
    }
    return std::nullopt;
  }
  const auto found = index_.constFind(key);
  if (found == index_.constEnd()) return std::nullopt;
  return found.value();
}

const JsonValue* JsonObject::find(const QString& key) const {
  const auto index = indexOf(key);
  // The pointer leads into members_, so a later set that adds a member may invalidate it.
  return index ? &members_[*index].second : nullptr;
}

void JsonObject::set(QString key, JsonValue value) {
  if (const auto index = indexOf(key)) {
    // The position does not change, so the index needs no update.
    members_[*index].second = std::move(value);
    return;
  }
  // Small objects (most of a form) are searched in order; a large one gets an index, so reading
  // an object of many members takes time in proportion to their number.
  if (!index_.isEmpty()) {
    index_.insert(key, members_.size());
  } else if (members_.size() + 1 > kLinearMembers) {
    // With kLinearMembers at 8, the ninth member comes here: positions 0 to 7 are indexed first,
    // then the new name at 8. From then on the index must cover every member, since indexOf no
    // longer searches the vector.
    for (std::size_t i = 0; i < members_.size(); ++i) index_.insert(members_[i].first, i);
    index_.insert(key, members_.size());
  }
  // This comes last because it moves key away, and because members_.size() above had to be the
  // position the new member is about to take.
  members_.emplace_back(std::move(key), std::move(value));
}

const std::vector<std::pair<QString, JsonValue>>& JsonObject::members() const { return members_; }
bool JsonObject::empty() const { return members_.empty(); }
std::size_t JsonObject::size() const { return members_.size(); }

// Order counts: {"a":1,"b":2} and {"b":2,"a":1} are not equal. The index follows from the members
// and needs no comparison.
bool operator==(const JsonObject& a, const JsonObject& b) { return a.members_ == b.members_; }

QString JsonValue::kindName() const {
  // kind() is a cast of the variant's index, so the enumerators and the variant's alternatives
  // must stay in the same order.
  switch (kind()) {
    case Kind::null: return QStringLiteral("null");
    case Kind::boolean: return QStringLiteral("bool");
    case Kind::integer: return QStringLiteral("int");
    case Kind::number: return QStringLiteral("double");
    case Kind::string: return QStringLiteral("String");
    case Kind::array: return QStringLiteral("List");
    case Kind::object: return QStringLiteral("Map");
  }
  return {};
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  // The integer 5 and the number 5.0 differ here, before their values are looked at. It also makes
  // sure that the accessors below match both sides.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonValue::Kind::null: return true;
    case JsonValue::Kind::boolean: return a.toBool() == b.toBool();
    case JsonValue::Kind::integer: return a.toInteger() == b.toInteger();
    case JsonValue::Kind::number: return a.toNumber() == b.toNumber();
    case JsonValue::Kind::string: return a.toString() == b.toString();
    case JsonValue::Kind::array: return a.toArray() == b.toArray();
    case JsonValue::Kind::object: return a.toObject() == b.toObject();
  }
  return false;
}

namespace {

// Bounds the recursion and so the stack a text can use. The outermost value has depth 0, so 129
// nested empty arrays are read and a 130th is refused.
constexpr int kMaxDepth = 128;

// A recursive descent reader over bytes it does not own: the text must outlive the parser. The
// bytes need no terminator, as the cursor is compared with end_ before it is read.
class Parser {
 public:
  explicit Parser(QByteArrayView text)
      : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

  JsonValue document() {
    skipSpace();
    JsonValue value = parseValue(0);
    skipSpace();
    if (p_ != end_) fail("unexpected text after the value");
    return value;
  }

 private:
  // The offset counts UTF-8 bytes, not characters, also for a text that came in as a QString.
  [[noreturn]] void fail(const char* what) const {
    throw JsonFormatError(std::string("FormatException: ") + what + " at offset " +
                          std::to_string(p_ - begin_));
  }

  void skipSpace() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }

  bool literal(const char* word) {
    // The cursor moves only on a full match, so for "nul" the error points at the "n". What
    // follows the word is left to the caller: "truex" fails in document() as text after the value.
    const char* q = p_;
    for (; *word != '\0'; ++word, ++q) {
      if (q == end_ || *q != *word) return false;
    }
    p_ = q;
    return true;
  }

  JsonValue parseValue(int depth) {
    if (depth > kMaxDepth) fail("nesting too deep");
    if (p_ == end_) fail("unexpected end of input");
    switch (*p_) {
      case '{': return parseObject(depth);
      case '[': return parseArray(depth);
      case '"': return JsonValue(parseString());
      case 't':
        if (literal("true")) return JsonValue(true);
        break;
      case 'f':
        if (literal("false")) return JsonValue(false);
        break;
      case 'n':
        if (literal("null")) return JsonValue();
        break;
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return parseNumber();
        break;
    }
    // A misspelt literal breaks out of the switch and ends here as well.
    fail("unexpected character");
  }

  JsonValue parseObject(int depth) {
    ++p_;
    JsonObject object;
    skipSpace();
    // The empty object is handled ahead of the loop, because the loop demands a member name on
    // each pass. That is also why {"a":1,} is refused.
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return JsonValue(std::move(object));
    }
    for (;;) {
      skipSpace();
      if (p_ == end_ || *p_ != '"') fail("expected a member name");
      QString key = parseString();
      skipSpace();
      if (p_ == end_ || *p_ != ':') fail("expected ':'");
      ++p_;
      skipSpace();
      JsonValue value = parseValue(depth + 1);
      object.set(std::move(key), std::move(value));
      skipSpace();
      if (p_ == end_) fail("unexpected end of input");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        return JsonValue(std::move(object));
      }
      fail("expected ',' or '}'");
    }
  }

  JsonValue parseArray(int depth) {
    ++p_;
    JsonArray array;
    skipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return JsonValue(std::move(array));
    }
    for (;;) {
      skipSpace();
      // After a comma a value must follow, so in [1,] parseValue meets the bracket and fails.
      array.push_back(parseValue(depth + 1));
      skipSpace();
      if (p_ == end_) fail("unexpected end of input");
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        return JsonValue(std::move(array));
      }
      fail("expected ',' or ']'");
    }
  }

  // Follows the JSON grammar by hand and notes whether a fraction or an exponent was seen.
  // parseValue has checked that the first character is a minus sign or a digit.
  JsonValue parseNumber() {
    const char* start = p_;
    bool integral = true;
    if (*p_ == '-') ++p_;
    if (p_ == end_) fail("bad number");
    if (*p_ == '0') {
      // Nothing may follow a leading zero but a fraction or an exponent: in 01 the number ends
      // here, and the caller rejects the 1.
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    } else {
      fail("bad number");
    }
    if (p_ != end_ && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') fail("bad number");
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || *p_ < '0' || *p_ > '9') fail("bad number");
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (integral) {
      std::int64_t value = 0;
      // Fails on overflow: 9223372036854775807 is the largest integer kept, and
      // 9223372036854775808 goes on to become a double.
      const auto result = std::from_chars(start, p_, value);
      if (result.ec == std::errc() && result.ptr == p_) return JsonValue(value);
    }
    // Not an integer, or too large for one: a number like any other.
    const std::string text(start, p_);
    return JsonValue(std::strtod(text.c_str(), nullptr));
  }

  // Reads the four digits after the "u" and leaves the cursor behind them. For 00e9 the value goes
  // 0, 0, 0xE, 0xE9.
  unsigned hex4() {
    if (end_ - p_ < 4) fail("bad unicode escape");
    unsigned value = 0;
    for (int i = 0; i < 4; ++i, ++p_) {
      const char c = *p_;
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        fail("bad unicode escape");
    }
    return value;
  }

  QString parseString() {
    ++p_;  // the opening quote
    // Plain runs are copied as UTF-8 and checked once at the end.
    std::string utf8;
    // Start of the plain text not yet copied. It is appended when a quote or a backslash ends the
    // run.
    const char* run = p_;
    for (;;) {
      if (p_ == end_) fail("unterminated string");
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        utf8.append(run, p_);
        ++p_;
        break;
      }
      if (c < 0x20) fail("control character in string");
      if (c != '\\') {
        ++p_;
        continue;
      }
      utf8.append(run, p_);
      ++p_;
      if (p_ == end_) fail("unterminated string");
      const char e = *p_++;
      switch (e) {
        case '"': utf8.push_back('"'); break;
        case '\\': utf8.push_back('\\'); break;
        case '/': utf8.push_back('/'); break;
        case 'b': utf8.push_back('\b'); break;
        case 'f': utf8.push_back('\f'); break;
        case 'n': utf8.push_back('\n'); break;
        case 'r': utf8.push_back('\r'); break;
        case 't': utf8.push_back('\t'); break;
        case 'u': {
          unsigned code = hex4();
          // A character above U+FFFF is written as two escapes, a high half and a low half, which
          // must be joined into one code.
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
              const char* save = p_;
              p_ += 2;
              const unsigned low = hex4();
              if (low >= 0xDC00 && low <= 0xDFFF) {
                // For d83d and de00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
              } else {
                // The second escape is no low half, so the cursor goes back and the loop reads it
                // on its own: d83d followed by 0041 gives U+FFFD and then "A".
                p_ = save;
                code = 0xFFFD;
              }
            } else {
              code = 0xFFFD;
            }
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            // A low half with no high half before it. Encoded as it stands it would make validUtf8
            // refuse the whole string.
            code = 0xFFFD;
          }
          appendUtf8(utf8, code);
          break;
        }
        default: fail("bad escape");
      }
      // The next run begins behind the escape; otherwise the escape's own characters would be
      // copied too.
      run = p_;
    }
    // QString::fromUtf8 would silently put replacement characters in place of malformed bytes, so
    // they have to be caught before it.
    if (!validUtf8(utf8)) fail("invalid UTF-8 in string");
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }

  // Expects a code up to 0x10FFFF that is no surrogate, which parseString ensures. Example: 0xE9
  // becomes the two bytes C3 A9.
  static void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  static bool validUtf8(const std::string& s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
      const auto c = static_cast<unsigned char>(s[i]);
      if (c < 0x80) {
        ++i;
        continue;
      }
      int extra = 0;
      unsigned code = 0;
      // C0 and C1 are left out because they could only start an overlong form of an ASCII
      // character, and bytes above F4 because they would lead past U+10FFFF.
      if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        code = c & 0x1F;
      } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        code = c & 0x0F;
      } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        code = c & 0x07;
      } else {
        return false;
      }
      // i + extra is the index of the last byte of the sequence, so a sequence cut off by the end
      // of the string is refused before it is read.
      if (i + static_cast<std::size_t>(extra) >= n) return false;
      for (int k = 1; k <= extra; ++k) {
        const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((d & 0xC0) != 0x80) return false;
        code = (code << 6) | (d & 0x3F);
      }
      // The lead byte alone cannot rule out overlong forms and surrogates: E0 80 AF decodes to
      // 0x2F, below 0x800, and ED A0 80 to 0xD800.
      if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
          (extra == 3 && (code < 0x10000 || code > 0x10FFFF))) {
        return false;
      }
      i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
  }

  const char* p_;
  const char* begin_;
  const char* end_;
};

// The written text grows by hand: what is written may hold a PIN or a one-time code, so a buffer
// that is outgrown is overwritten before it is let go (the container's own growth would leave
// the bytes behind in freed memory).
void reserveWiping(QByteArray& out, qsizetype extra) {
  if (out.capacity() - out.size() >= extra) return;
  QByteArray bigger;
  // Doubling keeps the number of copies low as the text grows; the other term covers a large piece
  // and the first call, where an empty buffer asked for 1 byte reserves 257.
  bigger.reserve(std::max<qsizetype>(out.capacity() * 2, out.size() + extra + 256));
  bigger.append(out);
  // The wipe must come after the copy and before the assignment that gives up the old buffer.
  bridge::wipe(out);
  out = std::move(bigger);
}

void put(QByteArray& out, char c) {
  // Space is made first so that append never has to grow the buffer itself. Whatever is added to
  // the output has to come through put for this to hold.
  reserveWiping(out, 1);
  out.append(c);
}

void put(QByteArray& out, QByteArrayView piece) {
  reserveWiping(out, piece.size());
  out.append(piece);
}

void writeString(QByteArray& out, const QString& text) {
  put(out, '"');
  QByteArray utf8 = text.toUtf8();
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : utf8) {
    // As a signed char, a byte of 0x80 or above would be negative and fall under the test for
    // control characters below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': put(out, "\\\""); break;
      case '\\': put(out, "\\\\"); break;
      case '\b': put(out, "\\b"); break;
      case '\f': put(out, "\\f"); break;
      case '\n': put(out, "\\n"); break;
      case '\r': put(out, "\\r"); break;
      case '\t': put(out, "\\t"); break;
      default:
        if (c < 0x20) {
          put(out, "\\u00");
          // The byte 0x1F gives the digits 1 and f, after the 00 already written.
          put(out, kHex[c >> 4]);
          put(out, kHex[c & 0xF]);
        } else {
          put(out, ch);
        }
    }
  }
  put(out, '"');
  // A form's values may be a PIN or a one-time code: the converted copy goes with its use.
  bridge::wipe(utf8);
}

void write(QByteArray& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::null: put(out, "null"); return;
    case JsonValue::Kind::boolean: put(out, value.toBool() ? "true" : "false"); return;
    case JsonValue::Kind::integer:
      put(out, QByteArray::number(static_cast<qlonglong>(value.toInteger())));
      return;
    case JsonValue::Kind::number: {
      const double d = value.toNumber();
      // JSON has no spelling for infinity or NaN. Infinity can come from a parsed text, such as
      // 1e999.
      if (!std::isfinite(d)) {
        put(out, "null");
        return;
      }
      // Seventeen significant digits are enough to read the same double back, at the price of
      // longer texts: 0.1 is written as 0.10000000000000001.
      QByteArray text = QByteArray::number(d, 'g', 17);
      // Keep a whole number recognisable as a non-integer, as it was read.
      if (!text.contains('.') && !text.contains('e')) text.append(".0");
      put(out, text);
      return;
    }
    case JsonValue::Kind::string: writeString(out, value.toString()); return;
    case JsonValue::Kind::array: {
      put(out, '[');
      bool first = true;
      for (const auto& item : value.toArray()) {
        if (!first) put(out, ',');
        first = false;
        write(out, item);
      }
      put(out, ']');
      return;
    }
    case JsonValue::Kind::object: {
      put(out, '{');
      bool first = true;
      for (const auto& [key, item] : value.toObject().members()) {
        if (!first) put(out, ',');
        first = false;
        writeString(out, key);
        put(out, ':');
        write(out, item);
      }
      put(out, '}');
      return;
    }
  }
}

}  // namespace

JsonValue parseJson(QByteArrayView utf8) { return Parser(utf8).document(); }

JsonValue parseJson(const QString& text) {
  // The parser holds pointers into this copy, so it must be a named local that lives until
  // document() returns. The result keeps its own strings.
  const QByteArray utf8 = text.toUtf8();
  return Parser(utf8).document();
}

QByteArray writeJson(const JsonValue& value) {
  // The finished text is handed over unwiped, so a caller whose value holds a PIN has to wipe it
  // after use.
  QByteArray out;
  write(out, value);
  return out;
}

}  // namespace rododez::idp
