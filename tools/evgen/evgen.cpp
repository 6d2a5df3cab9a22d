// evgen: generates the event object forms, their unpack and pack, the enumeration traits and the
// decoding table from the event schema. The schema files are the single source; this tool reads
// them with FlatBuffers' own parser.
//
//   evgen objects <out-dir> <include-dir> <schema.fbs>   writes <stem>_objects.h and .cpp
//   evgen registry <out.cpp> <include-dir> <schema.fbs>...  writes the decoding table

#include <flatbuffers/idl.h>
#include <flatbuffers/util.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using flatbuffers::BaseType;
using flatbuffers::EnumDef;
using flatbuffers::FieldDef;
using flatbuffers::StructDef;

namespace {

constexpr int kFirstSchemaId = 0;
constexpr int kLastSchemaId = 278;
// The echo event lies outside the decoding table; the codec decodes it on its own.
constexpr std::string_view kEchoTable = "DevEchoEvent";

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "evgen: " << message << "\n";
  std::exit(1);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes only when the content changed, so unchanged outputs do not trigger recompilation.
void writeFile(const fs::path& path, const std::string& content) {
  if (fs::exists(path) && readFile(path) == content) return;
  std::ofstream out(path, std::ios::binary);
  if (!out) fail("cannot write " + path.string());
  out << content;
}

struct Schema {
  flatbuffers::Parser parser;
};

void parseSchema(Schema& schema, const fs::path& file, const fs::path& includeDir) {
  const std::string source = readFile(file);
  const std::string include = includeDir.string();
  const char* includePaths[] = {include.c_str(), nullptr};
  if (!schema.parser.Parse(source.c_str(), includePaths, file.string().c_str())) {
    fail("cannot parse " + file.string() + ": " + schema.parser.error_);
  }
}

std::string stemOf(const std::string& path) { return fs::path(path).stem().string(); }

bool definedIn(const flatbuffers::Definition& definition, const fs::path& file) {
  return stemOf(definition.file) == file.stem().string();
}

std::vector<FieldDef*> fieldsBySlot(const StructDef& table) {
  std::vector<FieldDef*> fields = table.fields.vec;
  std::sort(fields.begin(), fields.end(),
            [](const FieldDef* a, const FieldDef* b) { return a->value.offset < b->value.offset; });
  return fields;
}

int slotOf(const FieldDef& field) { return (field.value.offset - 4) / 2; }

bool isEvent(const StructDef& table) {
  const auto fields = fieldsBySlot(table);
  return !fields.empty() && fields[0]->name == "eventid" && slotOf(*fields[0]) == 0 &&
         fields[0]->value.type.enum_def != nullptr &&
         fields[0]->value.type.enum_def->name == "EventId";
}

// The id the decoding table registers an event table under.
long long eventIdOf(const StructDef& table) {
  if (const auto* attribute = table.attributes.Lookup("event_id")) {
    return std::stoll(attribute->constant);
  }
  return std::stoll(fieldsBySlot(table)[0]->value.constant);
}

// Whether a decoder is generated for the table: every event in the decoding table's id range, and
// the echo event.
bool isDecoded(const StructDef& table) {
  if (!isEvent(table)) return false;
  const long long id = eventIdOf(table);
  return (id >= kFirstSchemaId && id <= kLastSchemaId) || table.name == kEchoTable;
}

// The decoder of an event table. Each one is defined beside its table's object form, so the
// verifier and reader code it instantiates is compiled in as many units as there are schema files
// rather than in one that dominates the build.
std::string decoderName(const StructDef& table) { return "decode" + table.name; }

std::string scalarType(BaseType type) {
  switch (type) {
    case flatbuffers::BASE_TYPE_BOOL: return "bool";
    case flatbuffers::BASE_TYPE_CHAR: return "std::int8_t";
    case flatbuffers::BASE_TYPE_UCHAR: return "std::uint8_t";
    case flatbuffers::BASE_TYPE_SHORT: return "std::int16_t";
    case flatbuffers::BASE_TYPE_USHORT: return "std::uint16_t";
    case flatbuffers::BASE_TYPE_INT: return "std::int32_t";
    case flatbuffers::BASE_TYPE_UINT: return "std::uint32_t";
    case flatbuffers::BASE_TYPE_LONG: return "std::int64_t";
    case flatbuffers::BASE_TYPE_ULONG: return "std::uint64_t";
    case flatbuffers::BASE_TYPE_FLOAT: return "float";
    case flatbuffers::BASE_TYPE_DOUBLE: return "double";
    default: fail("unsupported scalar type");
  }
}

std::string enumType(const EnumDef& e) { return "::rododez::schema::" + e.name; }
std::string readerType(const StructDef& s) { return "::rododez::schema::" + s.name; }
std::string objectType(const StructDef& s) { return s.name + "T"; }

enum class Kind {
  Scalar,
  Enum,
  String,
  Table,
  VectorString,
  VectorTable,
  VectorEnum,
  VectorScalar
};

Kind kindOf(const FieldDef& field) {
  const auto& type = field.value.type;
  switch (type.base_type) {
    case flatbuffers::BASE_TYPE_STRING: return Kind::String;
    case flatbuffers::BASE_TYPE_STRUCT:
      if (type.struct_def->fixed) fail("structs are not used in the event schema: " + field.name);
      return Kind::Table;
    case flatbuffers::BASE_TYPE_VECTOR:
      switch (type.element) {
        case flatbuffers::BASE_TYPE_STRING: return Kind::VectorString;
        case flatbuffers::BASE_TYPE_STRUCT:
          if (type.struct_def->fixed) fail("structs are not used in the event schema");
          return Kind::VectorTable;
        case flatbuffers::BASE_TYPE_UNION: fail("unions are not used in the event schema");
        default: return type.enum_def != nullptr ? Kind::VectorEnum : Kind::VectorScalar;
      }
    case flatbuffers::BASE_TYPE_UNION:
    case flatbuffers::BASE_TYPE_UTYPE:
      fail("unions are not used in the event schema: " + field.name);
    case flatbuffers::BASE_TYPE_ARRAY:
      fail("arrays are not used in the event schema: " + field.name);
    default: return type.enum_def != nullptr ? Kind::Enum : Kind::Scalar;
  }
}

// Whether `target` can be reached from `from` through nested-record fields (vectors keep their
// elements on the heap, so they never make a record contain itself).
bool reaches(const StructDef& from, const StructDef& target, std::set<const StructDef*>& seen) {
  for (const FieldDef* field : from.fields.vec) {
    if (kindOf(*field) != Kind::Table) continue;
    const StructDef* nested = field->value.type.struct_def;
    if (nested == &target) return true;
    if (seen.insert(nested).second && reaches(*nested, target, seen)) return true;
  }
  return false;
}

// A nested record lives inside its owner (`std::optional`, no allocation of its own) unless it can
// contain its owner again; only such a record is `Boxed` on the heap.
bool isBoxed(const StructDef& owner, const FieldDef& field) {
  const StructDef& nested = *field.value.type.struct_def;
  std::set<const StructDef*> seen;
  return &nested == &owner || reaches(nested, owner, seen);
}

std::string memberType(const StructDef& owner, const FieldDef& field) {
  const auto& type = field.value.type;
  switch (kindOf(field)) {
    case Kind::Scalar: return scalarType(type.base_type);
    case Kind::Enum: return enumType(*type.enum_def);
    case Kind::String: return "std::optional<std::string>";
    case Kind::Table:
      return (isBoxed(owner, field) ? "Boxed<" : "std::optional<") + objectType(*type.struct_def) +
             ">";
    case Kind::VectorString: return "std::optional<std::vector<std::string>>";
    case Kind::VectorTable:
      return "std::optional<std::vector<" + objectType(*type.struct_def) + ">>";
    case Kind::VectorEnum: return "std::optional<std::vector<" + enumType(*type.enum_def) + ">>";
    case Kind::VectorScalar: return "std::optional<std::vector<" + scalarType(type.element) + ">>";
  }
  return {};
}

std::string memberDefault(const FieldDef& field) {
  const auto& type = field.value.type;
  switch (kindOf(field)) {
    case Kind::Scalar:
      if (type.base_type == flatbuffers::BASE_TYPE_BOOL) {
        return field.value.constant == "0" || field.value.constant == "false" ? "false" : "true";
      }
      return field.value.constant;
    case Kind::Enum:
      return "static_cast<" + enumType(*type.enum_def) + ">(" + field.value.constant + ")";
    default: return {};
  }
}

// Reader accessor name as flatc generates it.
std::string accessor(const FieldDef& field) { return field.name; }

struct Output {
  std::ostringstream header;
  std::ostringstream source;
};

// The members' integers as ranges of consecutive values: decoding tests a value against these.
std::string memberTest(const EnumDef& e) {
  std::set<std::int32_t> values;
  for (const flatbuffers::EnumVal* value : e.Vals()) {
    values.insert(static_cast<std::int32_t>(value->GetAsInt64()));
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (const std::int32_t value : values) {
    if (!runs.empty() && runs.back().second + 1 == value) {
      runs.back().second = value;
    } else {
      runs.emplace_back(value, value);
    }
  }
  if (runs.empty()) return "false";
  std::string test;
  for (const auto& [first, last] : runs) {
    if (!test.empty()) test += " || ";
    if (first == last) {
      test += "value == " + std::to_string(first);
    } else {
      test += "(value >= " + std::to_string(first) + " && value <= " + std::to_string(last) + ")";
    }
  }
  return test;
}

void generateEnumInfo(std::ostringstream& out, const EnumDef& e) {
  out << "template <>\nstruct EnumInfo<" << enumType(e) << "> {\n"
      << "  static constexpr std::string_view name = \"" << e.name << "\";\n"
      << "  static std::span<const " << enumType(e) << "> values() {\n"
      << "    return {::rododez::schema::EnumValues" << e.name
      << "(), std::size(::rododez::schema::EnumValues" << e.name << "())};\n  }\n"
      << "  static constexpr bool isMember([[maybe_unused]] std::int32_t value) {\n    return "
      << memberTest(e) << ";\n  }\n};\n\n";
}

void generateTableDeclaration(std::ostringstream& out, const StructDef& table) {
  const bool event = isEvent(table);
  const std::string name = objectType(table);
  if (event) {
    out << "struct " << name << " final : EventT {\n";
  } else {
    out << "struct " << name << " {\n";
  }
  for (const FieldDef* field : fieldsBySlot(table)) {
    out << "  " << memberType(table, *field) << " " << field->name;
    const std::string initial = memberDefault(*field);
    if (!initial.empty()) out << " = " << initial;
    out << ";\n";
  }
  out << "\n  static constexpr std::uint16_t kSlotCount = " << fieldsBySlot(table).size() << ";\n";
  out << "  // The slot of each field, for presence checks of received scalars.\n  struct Slots "
         "{\n";
  for (const FieldDef* field : fieldsBySlot(table)) {
    out << "    static constexpr std::uint16_t " << field->name << " = " << slotOf(*field) << ";\n";
  }
  out << "  };\n";
  out << "  static constexpr std::string_view kTypeName = \"" << name << "\";\n";
  out << "  // Reads a verified table into `out`, a default-constructed object form.\n"
      << "  static std::expected<void, EventError> unpackInto(const " << readerType(table)
      << "& reader, " << name << "& out);\n";
  if (event) {
    out << "  [[nodiscard]] EventId id() const override { return eventid; }\n"
        << "  [[nodiscard]] std::string_view typeName() const override { return kTypeName; }\n"
        << "  flatbuffers::Offset<void> pack(SlotBuilder& builder) const override;\n"
        << "  [[nodiscard]] bool equals(const EventT& other) const override;\n";
  } else {
    out << "  flatbuffers::Offset<void> pack(SlotBuilder& builder) const;\n";
  }
  out << "  friend bool operator==(const " << name << "& a, const " << name << "& b);\n";
  out << "};\n\n";
}

void generateTableDefinition(std::ostringstream& out, const StructDef& table) {
  const bool event = isEvent(table);
  const std::string name = objectType(table);
  const auto fields = fieldsBySlot(table);

  // unpack: straight into the final object, each string copied once after its UTF-8 check, each
  // nested record read in place
  out << "std::expected<void, EventError> " << name << "::unpackInto(const " << readerType(table)
      << "& reader, " << name << "& out) {\n";
  for (const FieldDef* field : fields) {
    const std::string label = table.name + "." + field->name;
    const std::string get = "reader." + accessor(*field) + "()";
    const std::string member = "out." + field->name;
    const auto& type = field->value.type;
    switch (kindOf(*field)) {
      case Kind::Scalar:
      case Kind::Enum: {
        // An absent scalar keeps the default the member starts with (flatc refuses an enum
        // default that is not a member, so it needs no check).
        // A bool travels as a byte that may hold any value; it is read as the byte.
        const std::string wire = type.base_type == flatbuffers::BASE_TYPE_BOOL
                                     ? std::string("std::uint8_t")
                                     : scalarType(type.base_type);
        const std::string raw = "slotValue<" + wire + ">(&reader, at)";
        out << "  if (const auto at = slotPosition(&reader, " << field->value.offset << ")) {\n";
        if (event) out << "    out.markPresent(" << slotOf(*field) << ");\n";
        if (kindOf(*field) == Kind::Enum) {
          const std::string e = enumType(*type.enum_def);
          out << "    const auto value = static_cast<std::int32_t>(" << raw << ");\n"
              << "    if (!EnumInfo<" << e << ">::isMember(value)) {\n"
              << "      return std::unexpected(invalidEnumValue(value, EnumInfo<" << e
              << ">::name));\n    }\n"
              << "    " << member << " = static_cast<" << e << ">(value);\n";
        } else if (type.base_type == flatbuffers::BASE_TYPE_BOOL) {
          out << "    " << member << " = " << raw << " != 0;\n";
        } else {
          out << "    " << member << " = " << raw << ";\n";
        }
        out << "  }\n";
        break;
      }
      case Kind::String:
        out << "  if (const auto* text = " << get << ") {\n"
            << "    const std::string_view bytes(text->c_str(), text->size());\n"
            << "    if (!isValidUtf8(bytes)) return std::unexpected(invalidUtf8(\"" << label
            << "\"));\n"
            << "    " << member << ".emplace(bytes);\n  }\n";
        break;
      case Kind::Table:
        out << "  if (const auto* nested = " << get << ") {\n"
            << "    auto read = " << objectType(*type.struct_def) << "::unpackInto(*nested, "
            << member << ".emplace());\n"
            << "    if (!read) return read;\n  }\n";
        break;
      case Kind::VectorString:
        out << "  if (const auto* list = " << get << ") {\n"
            << "    auto& items = " << member << ".emplace();\n"
            << "    items.reserve(list->size());\n"
            << "    for (const auto* text : *list) {\n"
            << "      const std::string_view bytes(text->c_str(), text->size());\n"
            << "      if (!isValidUtf8(bytes)) return std::unexpected(invalidUtf8(\"" << label
            << "\"));\n"
            << "      items.emplace_back(bytes);\n    }\n  }\n";
        break;
      case Kind::VectorTable:
        out << "  if (const auto* list = " << get << ") {\n"
            << "    auto& items = " << member << ".emplace(list->size());\n"
            << "    for (flatbuffers::uoffset_t i = 0; i < list->size(); ++i) {\n"
            << "      auto read = " << objectType(*type.struct_def)
            << "::unpackInto(*list->Get(i), items[i]);\n"
            << "      if (!read) return read;\n    }\n  }\n";
        break;
      case Kind::VectorEnum: {
        const std::string e = enumType(*type.enum_def);
        out << "  if (const auto* list = " << get << ") {\n"
            << "    auto& items = " << member << ".emplace();\n"
            << "    items.reserve(list->size());\n"
            << "    for (const auto element : *list) {\n"
            << "      const auto value = static_cast<std::int32_t>(element);\n"
            << "      if (!EnumInfo<" << e << ">::isMember(value)) {\n"
            << "        return std::unexpected(invalidEnumValue(value, EnumInfo<" << e
            << ">::name));\n      }\n"
            << "      items.push_back(static_cast<" << e << ">(value));\n    }\n  }\n";
        break;
      }
      case Kind::VectorScalar:
        out << "  if (const auto* list = " << get << ") {\n"
            << "    " << member << ".emplace(list->begin(), list->end());\n  }\n";
        break;
    }
  }
  out << "  return {};\n}\n\n";

  // pack: children first in slot order, then every slot in slot order
  out << "flatbuffers::Offset<void> " << name << "::pack(SlotBuilder& builder) const {\n";
  for (const FieldDef* field : fields) {
    const std::string child = "child" + std::to_string(slotOf(*field));
    const auto& type = field->value.type;
    switch (kindOf(*field)) {
      case Kind::Scalar:
      case Kind::Enum: break;
      case Kind::String:
        out << "  flatbuffers::Offset<void> " << child << ";\n"
            << "  if (" << field->name << ") " << child << " = builder.CreateString(*"
            << field->name << ").Union();\n";
        break;
      case Kind::Table:
        out << "  flatbuffers::Offset<void> " << child << ";\n"
            << "  if (" << field->name << ") " << child << " = " << field->name
            << "->pack(builder);\n";
        break;
      case Kind::VectorString:
        out << "  flatbuffers::Offset<void> " << child << ";\n"
            << "  if (" << field->name << ") {\n"
            << "    std::vector<flatbuffers::Offset<flatbuffers::String>> offsets;\n"
            << "    offsets.reserve(" << field->name << "->size());\n"
            << "    for (const auto& text : *" << field->name
            << ") offsets.push_back(builder.CreateString(text));\n"
            << "    " << child << " = builder.CreateVector(offsets).Union();\n  }\n";
        break;
      case Kind::VectorTable:
        out << "  flatbuffers::Offset<void> " << child << ";\n"
            << "  if (" << field->name << ") {\n"
            << "    std::vector<flatbuffers::Offset<void>> offsets;\n"
            << "    offsets.reserve(" << field->name << "->size());\n"
            << "    for (const auto& item : *" << field->name
            << ") offsets.push_back(item.pack(builder));\n"
            << "    " << child << " = builder.CreateVector(offsets).Union();\n  }\n";
        break;
      case Kind::VectorEnum: {
        const std::string element = scalarType(type.element);
        out << "  flatbuffers::Offset<void> " << child << ";\n"
            << "  if (" << field->name << ") {\n"
            << "    std::vector<" << element << "> values;\n"
            << "    values.reserve(" << field->name << "->size());\n"
            << "    for (const auto item : *" << field->name << ") values.push_back(static_cast<"
            << element << ">(item));\n"
            << "    " << child << " = builder.CreateVector(values).Union();\n  }\n";
        break;
      }
      case Kind::VectorScalar:
        out << "  flatbuffers::Offset<void> " << child << ";\n"
            << "  if (" << field->name << ") " << child << " = builder.CreateVector(*"
            << field->name << ").Union();\n";
        break;
    }
  }
  out << "  const auto start = builder.StartTable();\n";
  for (const FieldDef* field : fields) {
    const std::string slot = std::to_string(field->value.offset);
    const std::string child = "child" + std::to_string(slotOf(*field));
    const auto& type = field->value.type;
    switch (kindOf(*field)) {
      case Kind::Scalar:
        if (type.base_type == flatbuffers::BASE_TYPE_BOOL) {
          out << "  builder.AddElement<std::uint8_t>(" << slot << ", " << field->name
              << " ? 1 : 0);\n";
        } else {
          out << "  builder.AddElement<" << scalarType(type.base_type) << ">(" << slot << ", "
              << field->name << ");\n";
        }
        break;
      case Kind::Enum:
        out << "  builder.AddElement<" << scalarType(type.base_type) << ">(" << slot
            << ", static_cast<" << scalarType(type.base_type) << ">(" << field->name << "));\n";
        break;
      default:
        out << "  if (!" << child << ".IsNull()) builder.AddOffset(" << slot << ", " << child
            << ");\n";
        break;
    }
  }
  out << "  return builder.endTable(start, kSlotCount);\n}\n\n";

  // equality
  out << "bool operator==(const " << name << "& a, const " << name << "& b) {\n  return true";
  for (const FieldDef* field : fields)
    out << "\n      && a." << field->name << " == b." << field->name;
  out << ";\n}\n\n";
  if (event) {
    out << "bool " << name << "::equals(const EventT& other) const {\n"
        << "  const auto* same = dynamic_cast<const " << name << "*>(&other);\n"
        << "  return same != nullptr && *same == *this;\n}\n\n";
  }
}

std::vector<std::string> includedSchemas(const fs::path& file) {
  std::vector<std::string> names;
  const std::string source = readFile(file);
  const std::regex pattern(R"re(^\s*include\s+"([^"]+)\.fbs"\s*;)re", std::regex::multiline);
  for (auto it = std::sregex_iterator(source.begin(), source.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    names.push_back(fs::path((*it)[1].str()).filename().string());
  }
  return names;
}

std::vector<const StructDef*> tablesInFile(const Schema& schema, const fs::path& file) {
  std::vector<const StructDef*> tables;
  for (const StructDef* table : schema.parser.structs_.vec) {
    if (definedIn(*table, file)) tables.push_back(table);
  }
  return tables;
}

// Declaration order of a file's object forms: a record held in place is complete before its owner.
std::vector<const StructDef*> declarationOrder(const std::vector<const StructDef*>& tables) {
  const std::set<const StructDef*> inFile(tables.begin(), tables.end());
  std::set<const StructDef*> visited;
  std::vector<const StructDef*> order;
  std::function<void(const StructDef*)> visit = [&](const StructDef* table) {
    if (!visited.insert(table).second) return;
    for (const FieldDef* field : table->fields.vec) {
      if (kindOf(*field) != Kind::Table || isBoxed(*table, *field)) continue;
      if (inFile.contains(field->value.type.struct_def)) visit(field->value.type.struct_def);
    }
    order.push_back(table);
  };
  for (const StructDef* table : tables) visit(table);
  return order;
}

void generateObjects(const fs::path& outDir, const fs::path& includeDir, const fs::path& file) {
  Schema schema;
  parseSchema(schema, file, includeDir);
  const std::string stem = file.stem().string();
  const auto tables = tablesInFile(schema, file);

  std::ostringstream header;
  header << "// Generated by evgen from " << file.filename().string() << ". Do not edit.\n"
         << "#pragma once\n\n"
         << "#include \"events/event_base.h\"\n\n"
         << "#include \"" << stem << "_generated.h\"\n";
  for (const std::string& included : includedSchemas(file)) {
    header << "#include \"" << included << "_objects.h\"\n";
  }
  header << "\n#include <cstdint>\n#include <expected>\n#include <optional>\n#include <span>\n"
         << "#include <string>\n#include <string_view>\n#include <vector>\n\n"
         << "namespace rododez::events {\n\n";
  for (const EnumDef* e : schema.parser.enums_.vec) {
    if (!definedIn(*e, file)) continue;
    if (e->is_union) fail("unions are not used in the event schema: " + e->name);
    generateEnumInfo(header, *e);
  }
  for (const StructDef* table : tables) header << "struct " << objectType(*table) << ";\n";
  header << "\n";
  for (const StructDef* table : declarationOrder(tables)) generateTableDeclaration(header, *table);
  header << "}  // namespace rododez::events\n";

  std::ostringstream source;
  source << "// Generated by evgen from " << file.filename().string() << ". Do not edit.\n"
         << "#include \"" << stem << "_objects.h\"\n\n"
         << "#include \"events/event_registry.h\"\n\n"
         << "namespace rododez::events {\n\n";
  for (const StructDef* table : tables) generateTableDefinition(source, *table);
  // The decoders the decoding table (evgen registry) points at.
  source << "namespace decoders {\n\n";
  for (const StructDef* table : tables) {
    if (!isDecoded(*table)) continue;
    source << "DecodeResult " << decoderName(*table) << "(std::span<const std::uint8_t> bytes) {\n"
           << "  return decodeTable<" << readerType(*table) << ", " << objectType(*table)
           << ">(bytes);\n}\n\n";
  }
  source << "}  // namespace decoders\n\n}  // namespace rododez::events\n";

  writeFile(outDir / (stem + "_objects.h"), header.str());
  writeFile(outDir / (stem + "_objects.cpp"), source.str());
}

void generateRegistry(const fs::path& out, const fs::path& includeDir,
                      const std::vector<fs::path>& files) {
  Schema schema;
  for (const fs::path& file : files) parseSchema(schema, file, includeDir);

  std::map<long long, const StructDef*> tables;
  for (const StructDef* table : schema.parser.structs_.vec) {
    if (!isEvent(*table)) continue;
    const long long id = eventIdOf(*table);
    if (id < kFirstSchemaId || id > kLastSchemaId) continue;  // the bridge's own events
    if (const auto [it, inserted] = tables.emplace(id, table); !inserted) {
      fail("event id " + std::to_string(id) + " has two tables: " + it->second->name + " and " +
           table->name);
    }
  }
  const EnumDef* eventIds = schema.parser.enums_.Lookup("rododez.schema.EventId");
  if (eventIds == nullptr) fail("EventId is not declared");

  const StructDef* echo = nullptr;
  for (const StructDef* table : schema.parser.structs_.vec) {
    if (table->name == kEchoTable && isDecoded(*table)) echo = table;
  }
  if (echo == nullptr) fail("the echo event " + std::string(kEchoTable) + " is not declared");

  // Only the decoders' declarations: their definitions, and the schema headers they need, live in
  // the object forms' units, so this unit stays small.
  std::ostringstream source;
  source << "// Generated by evgen from the event schema. Do not edit.\n"
         << "#include \"events/event_registry.h\"\n\n"
         << "namespace rododez::events {\nnamespace decoders {\n\n";
  for (const auto& [id, table] : tables) {
    source << "DecodeResult " << decoderName(*table) << "(std::span<const std::uint8_t> bytes);\n";
  }
  source << "DecodeResult " << decoderName(*echo) << "(std::span<const std::uint8_t> bytes);\n"
         << "\n}  // namespace decoders\nnamespace {\n\n";
  for (int id = kFirstSchemaId; id <= kLastSchemaId; ++id) {
    if (tables.contains(id)) continue;
    const flatbuffers::EnumVal* value = eventIds->FindByValue(std::to_string(id));
    if (value == nullptr) fail("EventId has no member " + std::to_string(id));
    source << "DecodeResult decode" << id << "(std::span<const std::uint8_t>) {\n"
           << "  return std::unexpected(EventError::notImplemented(\"Event class for ID "
           << value->name << " is not implemented\"));\n}\n";
  }
  source << "\n}  // namespace\n\n"
         << "const std::array<Decoder, kDecodableIds>& unpackers() {\n"
         << "  static const std::array<Decoder, kDecodableIds> table = {\n";
  for (int id = kFirstSchemaId; id <= kLastSchemaId; ++id) {
    if (const auto it = tables.find(id); it != tables.end()) {
      source << "      &decoders::" << decoderName(*it->second) << ",\n";
    } else {
      source << "      &decode" << id << ",\n";
    }
  }
  source << "  };\n  return table;\n}\n\n"
         << "DecodeResult decodeDevEcho(std::span<const std::uint8_t> bytes) {\n"
         << "  return decoders::" << decoderName(*echo) << "(bytes);\n}\n\n"
         << "std::vector<std::int32_t> idsWithTable() {\n  return {";
  bool first = true;
  for (const auto& [id, table] : tables) {
    source << (first ? "" : ", ") << id;
    first = false;
  }
  source << "};\n}\n\n}  // namespace rododez::events\n";
  writeFile(out, source.str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: evgen objects <out-dir> <include-dir> <schema.fbs>\n"
                 "       evgen registry <out.cpp> <include-dir> <schema.fbs>...\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "objects") {
    generateObjects(argv[2], argv[3], argv[4]);
  } else if (mode == "registry") {
    std::vector<fs::path> files(argv + 4, argv + argc);
    generateRegistry(argv[2], argv[3], files);
  } else {
    fail("unknown mode " + mode);
  }
  return 0;
}
