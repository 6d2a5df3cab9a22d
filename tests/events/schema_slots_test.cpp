/*
 * Holds the FlatBuffers schema against text files that list the slots of each table. The files are
 * read once into SlotData, where bad rows are gathered as messages and good ones are stored by
 * table and slot; schemaKind and schemaDefault then describe each schema field in the same
 * notation, so both sides compare as plain strings. One parametrised test walks the slots of each
 * listed table in both directions, and another looks for schema tables that the files leave out. A
 * last test settles the signedness of the 8-byte slots for which the files accept either.
 */
#include <flatbuffers/idl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "events/schema_fixture.h"

// The slot tables under RODODEZ_SLOT_TABLES_DIR are a second, independent transcription of every
// event table and record: one line per slot, `<Table> <slot> <kind> <default>`. Checking the
// schema against them row by row turns a slip in a .fbs file (a wrong kind, a shifted slot, a lost
// default) into a failing test that names the table and the slot.

namespace rododez::events {
namespace {

struct SlotRow {
  std::string kind;
  std::string defaultValue;
  std::string origin;  // file:line of the row, for messages
};

// Bad rows are stored rather than thrown, because the table names are needed to register the
// parametrised tests, before any test runs. SlotTablesAreWellFormed reports them later.
struct SlotData {
  std::map<std::string, std::map<int, SlotRow>> tables;
  std::vector<std::string> errors;  // malformed or duplicate rows
};

// Either signedness is acceptable where the wire bytes are the same and nothing fixes the choice.
constexpr const char* kEitherEightByte = "int64|uint64";

// These kinds are stored as an offset to data elsewhere and so have no default of their own. The
// plural matters: "enums:TagType" is a vector and belongs here, while "enum:TagType" is a scalar
// with a numeric default.
bool isOffsetKind(const std::string& kind) {
  static const std::set<std::string> plain = {"string", "bytes", "strings"};
  return plain.count(kind) != 0 || kind.rfind("table:", 0) == 0 || kind.rfind("tables:", 0) == 0 ||
         kind.rfind("enums:", 0) == 0;
}

bool isValidKind(const std::string& kind) {
  static const std::set<std::string> plain = {"int32",   "uint32",        "int64",  "uint64",
                                              "bool",    "int8",          "string", "bytes",
                                              "strings", kEitherEightByte};
  if (plain.count(kind) != 0) return true;
  for (const char* prefix : {"table:", "tables:", "enum:", "enums:"}) {
    const std::string text = prefix;
    // A prefix with no name behind it, such as "table:" alone, is refused.
    if (kind.rfind(text, 0) == 0 && kind.size() > text.size()) return true;
  }
  return false;
}

// A number in one canonical spelling, so that "0", "+0" and "false" compare equal; anything that
// is not a number comes back unchanged.
std::string canonicalNumber(const std::string& text) {
  if (text == "false") return "0";
  if (text == "true") return "1";
  if (text.empty()) return text;
  // strtoll and strtoull set errno on overflow but do not clear it on success, so a value left by
  // an earlier call would make a good number look bad.
  errno = 0;
  char* end = nullptr;
  // strtoull accepts a minus sign and wraps the result round, so negative numbers go through
  // strtoll. The others use the unsigned call, which reaches 18446744073709551615; one more than
  // that overflows and the text comes back unchanged.
  if (text[0] == '-') {
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == 0 && end != nullptr && *end == '\0') return std::to_string(value);
  } else {
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (errno == 0 && end != nullptr && *end == '\0') return std::to_string(value);
  }
  return text;
}

// Accepts digits with at most one leading minus, so "-1" passes while "-", "+0" and "false" do
// not. A bool row must therefore give its default as a digit.
bool isNumber(const std::string& text) {
  const auto digits = text.rfind('-', 0) == 0 ? text.substr(1) : text;
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
}

SlotData loadSlotData() {
  SlotData data;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With the error code passed in, a missing directory gives an empty loop and a recorded message
  // instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(RODODEZ_SLOT_TABLES_DIR, error)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  if (error) data.errors.push_back(std::string("cannot list ") + RODODEZ_SLOT_TABLES_DIR);
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      // Files with Windows line ends leave a carriage return after getline; it is removed so that
      // it does not appear in messages that quote the line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const auto first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      const std::string origin = file.filename().string() + ":" + std::to_string(number);
      std::istringstream fields(line);
      std::string table, slotText, kind, defaultValue, extra;
      fields >> table >> slotText >> kind >> defaultValue;
      // With fewer than four fields the last string stays empty, and with more the extra read
      // succeeds. A row such as "Message 13 int64|uint64 0" passes both checks.
      if (defaultValue.empty() || (fields >> extra)) {
        data.errors.push_back(origin + ": expected four fields: " + line);
        continue;
      }
      // Digits alone, and at most four of them, keep the number at 9999 or below, so the later
      // stoi can neither fail nor overflow.
      if (slotText.find_first_not_of("0123456789") != std::string::npos || slotText.size() > 4) {
        data.errors.push_back(origin + ": bad slot number " + slotText);
        continue;
      }
      if (!isValidKind(kind)) {
        data.errors.push_back(origin + ": unknown kind " + kind);
        continue;
      }
      const bool offset = isOffsetKind(kind);
      // An offset kind must give "-" and a scalar kind must give a number; a row that mixes the
      // two is dropped and reported.
      if (offset ? defaultValue != "-" : !isNumber(defaultValue)) {
        data.errors.push_back(origin + ": default " + defaultValue + " does not suit kind " + kind);
        continue;
      }
      const int slot = std::stoi(slotText);
      auto& slots = data.tables[table];
      // The first row for a slot is kept and a later one is only reported, with both places named.
      if (const auto known = slots.find(slot); known != slots.end()) {
        data.errors.push_back(origin + ": " + table + " slot " + slotText + " already given at " +
                              known->second.origin);
        continue;
      }
      slots[slot] = SlotRow{kind, offset ? "-" : canonicalNumber(defaultValue), origin};
    }
  }
  return data;
}

const SlotData& slotData() {
  static const SlotData data = loadSlotData();
  return data;
}

std::vector<std::string> transcribedTableNames() {
  std::vector<std::string> names;
  for (const auto& [name, slots] : slotData().tables) names.push_back(name);
  return names;
}

// Schema tables by their unqualified name; a name declared twice maps to nullptr.
const std::map<std::string, const flatbuffers::StructDef*>& schemaTables() {
  static const auto tables = [] {
    std::map<std::string, const flatbuffers::StructDef*> byName;
    for (const auto* def : testing::schemaParser().structs_.vec) {
      const auto [it, inserted] = byName.emplace(def->name, def);
      // The entry is emptied rather than removed, so a third declaration of the name also finds it
      // and the slot test can tell a duplicate from a missing table.
      if (!inserted) it->second = nullptr;
    }
    return byName;
  }();
  return tables;
}

// Also names kinds that isValidKind refuses, such as uint8 and float. No row can hold them, so a
// schema field of such a type shows up as a mismatch with a readable name.
std::string scalarKind(flatbuffers::BaseType type) {
  switch (type) {
    case flatbuffers::BASE_TYPE_BOOL: return "bool";
    case flatbuffers::BASE_TYPE_CHAR: return "int8";
    case flatbuffers::BASE_TYPE_UCHAR: return "uint8";
    case flatbuffers::BASE_TYPE_SHORT: return "int16";
    case flatbuffers::BASE_TYPE_USHORT: return "uint16";
    case flatbuffers::BASE_TYPE_INT: return "int32";
    case flatbuffers::BASE_TYPE_UINT: return "uint32";
    case flatbuffers::BASE_TYPE_LONG: return "int64";
    case flatbuffers::BASE_TYPE_ULONG: return "uint64";
    case flatbuffers::BASE_TYPE_FLOAT: return "float";
    case flatbuffers::BASE_TYPE_DOUBLE: return "double";
    default: return std::string("type") + std::to_string(static_cast<int>(type));
  }
}

// A schema field's kind in the notation of the slot tables; kinds the tables never use get a
// descriptive name of their own so that they show up as a mismatch.
std::string schemaKind(const flatbuffers::FieldDef& field) {
  const auto& type = field.value.type;
  std::string kind;
  if (type.base_type == flatbuffers::BASE_TYPE_VECTOR) {
    const auto element = type.VectorType();
    // The enum test has to come before the one for unsigned bytes: a vector of an enum stored in
    // one byte would otherwise pass for "bytes".
    if (element.enum_def != nullptr && flatbuffers::IsScalar(element.base_type)) {
      kind = "enums:" + element.enum_def->name;
    } else if (element.base_type == flatbuffers::BASE_TYPE_UCHAR) {
      kind = "bytes";
    } else if (element.base_type == flatbuffers::BASE_TYPE_STRING) {
      kind = "strings";
    } else if (element.base_type == flatbuffers::BASE_TYPE_STRUCT) {
      kind = (element.struct_def->fixed ? "structs:" : "tables:") + element.struct_def->name;
    } else {
      kind = "vector:" + scalarKind(element.base_type);
    }
  } else if (type.base_type == flatbuffers::BASE_TYPE_STRING) {
    kind = "string";
  } else if (type.base_type == flatbuffers::BASE_TYPE_STRUCT) {
    kind = (type.struct_def->fixed ? "struct:" : "table:") + type.struct_def->name;
  } else if (type.base_type == flatbuffers::BASE_TYPE_UNION ||
             type.base_type == flatbuffers::BASE_TYPE_UTYPE) {
    // Unions also carry an enum definition, so they must be recognised before the plain enum case
    // below.
    kind = "union";
  } else if (type.enum_def != nullptr) {
    kind = "enum:" + type.enum_def->name;
  } else {
    kind = scalarKind(type.base_type);
  }
  // The suffix makes the kind equal to nothing a row can hold apart from a named type spelled that
  // way, so deprecating a listed field fails its test.
  if (field.deprecated) kind += "(deprecated)";
  return kind;
}

std::string schemaDefault(const flatbuffers::FieldDef& field) {
  if (!flatbuffers::IsScalar(field.value.type.base_type)) return "-";
  return canonicalNumber(field.value.constant);
}

bool kindMatches(const std::string& expected, const std::string& actual) {
  if (expected == kEitherEightByte) return actual == "int64" || actual == "uint64";
  return expected == actual;
}

int slotOf(const flatbuffers::FieldDef& field) {
  // A vtable opens with two 16-bit words, its own length and the table's, so slot 0 is at offset 4
  // and each further slot adds 2. Offset 30 gives (30 - 4) / 2 = 13.
  return (static_cast<int>(field.value.offset) - 4) / 2;
}

std::map<int, const flatbuffers::FieldDef*> schemaSlots(const flatbuffers::StructDef& table) {
  std::map<int, const flatbuffers::FieldDef*> slots;
  for (const auto* field : table.fields.vec) slots[slotOf(*field)] = field;
  return slots;
}

TEST(SchemaSlots, SlotTablesAreWellFormed) {
  for (const auto& error : slotData().errors) ADD_FAILURE() << error;
  // Without this check an empty directory would leave the parametrised suite with no cases and
  // nothing to fail.
  EXPECT_FALSE(slotData().tables.empty()) << "no slot tables found in " << RODODEZ_SLOT_TABLES_DIR;
}

class SchemaSlotTable : public ::testing::TestWithParam<std::string> {};

TEST_P(SchemaSlotTable, MatchesSchemaSlotBySlot) {
  const auto& name = GetParam();
  // at() finds its entry because the parameters are the keys of this same map.
  const auto& expected = slotData().tables.at(name);
  const auto found = schemaTables().find(name);
  // These three checks stop the test before the definition is used: the name may be absent, or be
  // mapped to nullptr because it is declared twice, and a struct has no vtable to compare.
  ASSERT_NE(found, schemaTables().end()) << name << ": no such table in the schema";
  ASSERT_NE(found->second, nullptr) << name << ": declared more than once in the schema";
  ASSERT_FALSE(found->second->fixed) << name << ": declared as a struct, not a table";
  const auto actual = schemaSlots(*found->second);

  // Mismatches are reported without ending the test, so one run lists them all. A field moved from
  // slot 5 to slot 6 shows up twice: slot 5 is missing here, and slot 6 either differs or is
  // caught as unlisted by the second loop.
  for (const auto& [slot, row] : expected) {
    const auto field = actual.find(slot);
    if (field == actual.end()) {
      ADD_FAILURE() << name << " slot " << slot << ": missing from the schema (expected "
                    << row.kind << " default " << row.defaultValue << ", " << row.origin << ")";
      continue;
    }
    const auto kind = schemaKind(*field->second);
    const auto defaultValue = schemaDefault(*field->second);
    EXPECT_TRUE(kindMatches(row.kind, kind) && row.defaultValue == defaultValue)
        << name << " slot " << slot << " (`" << field->second->name << "`): schema has " << kind
        << " default " << defaultValue << ", expected " << row.kind << " default "
        << row.defaultValue << " (" << row.origin << ")";
  }
  for (const auto& [slot, field] : actual) {
    if (expected.count(slot) == 0) {
      ADD_FAILURE() << name << " slot " << slot << " (`" << field->name
                    << "`): " << schemaKind(*field) << " in the schema but not in the slot tables";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllTables, SchemaSlotTable, ::testing::ValuesIn(transcribedTableNames()),
                         [](const ::testing::TestParamInfo<std::string>& table) {
                           // Test names must be unique and made of letters, digits and
                           // underscores. The map keys are unique, and table names in the schema
                           // have that form.
                           return table.param;
                         });

TEST(SchemaSlots, EverySchemaTableIsTranscribed) {
  for (const auto& [name, def] : schemaTables()) {
    // Structs have no slots to list. A name declared twice has no definition here but is still
    // looked up, so the pointer is tested before it is read.
    if (def != nullptr && def->fixed) continue;
    EXPECT_EQ(slotData().tables.count(name), 1u)
        << name << ": in the schema but missing from the slot tables";
  }
}

struct SlotRef {
  const char* table;
  int slot;
};

// The 8-byte slots of the engine's tables come in two kinds of opposite signedness: the value of
// the common result tail (and every other 8-byte slot) is of the first kind, these few are of the
// second. Which kind is signed is free, but the two must differ and each must be used throughout.
constexpr SlotRef kSecondKindEightByteSlots[] = {
    {"StartResultEvent", 5}, {"RestartResultEvent", 5}, {"DecryptDataResultEvent", 4}};

// 8-byte slots outside the engine's result tables, each free to pick its own signedness.
constexpr SlotRef kIndependentEightByteSlots[] = {{"Message", 13}, {"SetReplyPortEvent", 2}};

bool listed(const SlotRef* begin, const SlotRef* end, const std::string& table, int slot) {
  // The table name is a std::string, so == compares the text and not the pointers.
  return std::any_of(begin, end,
                     [&](const SlotRef& ref) { return table == ref.table && slot == ref.slot; });
}

TEST(SchemaSlots, EightByteSlotsOfEachKindShareOneSignedness) {
  struct Found {
    std::string where;
    std::string kind;
  };
  std::vector<Found> first;
  std::vector<Found> second;
  for (const auto& [name, slots] : slotData().tables) {
    const auto table = schemaTables().find(name);
    if (table == schemaTables().end() || table->second == nullptr) continue;
    const auto fields = schemaSlots(*table->second);
    for (const auto& [slot, row] : slots) {
      // Rows that name int64 or uint64 outright are settled by the slot-by-slot test; only those
      // that accept either are grouped here.
      if (row.kind != kEitherEightByte) continue;
      if (listed(std::begin(kIndependentEightByteSlots), std::end(kIndependentEightByteSlots), name,
                 slot)) {
        continue;
      }
      const auto field = fields.find(slot);
      if (field == fields.end()) continue;  // reported by the slot-by-slot test
      Found found{name + " slot " + std::to_string(slot), schemaKind(*field->second)};
      if (listed(std::begin(kSecondKindEightByteSlots), std::end(kSecondKindEightByteSlots), name,
                 slot)) {
        second.push_back(found);
      } else {
        first.push_back(found);
      }
    }
  }
  // A listed slot that is missing, or whose row names one signedness, would drop out without
  // notice; the count shows it. The loop finds each table and slot once, so there can be no more
  // than the list holds.
  ASSERT_EQ(second.size(), std::size(kSecondKindEightByteSlots))
      << "every slot of the second kind must be an 8-byte slot of either signedness";
  ASSERT_FALSE(first.empty());

  const auto signedCount = std::count_if(first.begin(), first.end(),
                                         [](const Found& found) { return found.kind == "int64"; });
  // The majority decides, and a tie goes to int64: with 9 signed slots out of 10, 18 >= 10 gives
  // int64 and only the odd one is reported. Taking the first slot as the model could blame the
  // other nine instead.
  const std::string firstKind =
      static_cast<std::size_t>(signedCount) * 2 >= first.size() ? "int64" : "uint64";
  const std::string secondKind = firstKind == "int64" ? "uint64" : "int64";
  for (const auto& found : first) {
    EXPECT_EQ(found.kind, firstKind) << found.where << ": an 8-byte slot of the first kind, which "
                                     << "is " << firstKind << " in most tables";
  }
  // These are held to the opposite of the majority kind, so changing the signedness of the first
  // group throughout the schema means changing these slots as well.
  for (const auto& found : second) {
    EXPECT_EQ(found.kind, secondKind)
        << found.where << ": must have the opposite signedness to the tail 8-byte value ("
        << firstKind << ")";
  }
}

}  // namespace
}  // namespace rododez::events
