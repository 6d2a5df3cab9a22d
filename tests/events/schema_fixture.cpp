/*
 * Gives the event tests FlatBuffers' own reading of the schema to hold our code against. One
 * shared parser answers questions about the tables, such as their slots, their ids and a JSON text
 * that fills them; other parsers turn JSON into buffers and buffers into JSON, because that work
 * changes their state. A full check runs from eventTables through fullJson and bufferFromJson to
 * the decoder listed under registeredId. The parsers all come from newSchemaParser, which throws
 * if a schema file cannot be read or parsed.
 */
#include "events/schema_fixture.h"

#include "events/slot_builder.h"

#include <flatbuffers/util.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace rododez::events::testing {
namespace {

std::vector<std::filesystem::path> schemaFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(RODODEZ_SCHEMA_DIR)) {
    if (entry.path().extension() == ".fbs") files.push_back(entry.path());
  }
  // Directory iteration has no fixed order; sorting makes the parse order the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

// Sorts a copy by vtable offset, which starts at 4 and grows by 2 per slot, so the front element
// is slot 0 when that slot is declared.
std::vector<const flatbuffers::FieldDef*> fieldsBySlot(const flatbuffers::StructDef& table) {
  std::vector<const flatbuffers::FieldDef*> fields(table.fields.vec.begin(),
                                                   table.fields.vec.end());
  std::sort(fields.begin(), fields.end(),
            [](auto* a, auto* b) { return a->value.offset < b->value.offset; });
  return fields;
}

std::string scalarJson(const flatbuffers::Type& type, int variant) {
  using flatbuffers::BaseType;
  if (type.enum_def != nullptr) {
    // The highest member: a non-default value that is valid.
    const auto& values = type.enum_def->Vals();
    // Counts down from the last member and wraps round: with three members, variants 0, 1, 2 and 3
    // pick indexes 2, 1, 0 and 2.
    return std::to_string(
        values[values.size() - 1 - static_cast<std::size_t>(variant) % values.size()]
            ->GetAsInt64());
  }
  switch (type.base_type) {
    case flatbuffers::BASE_TYPE_BOOL: return "true";
    case flatbuffers::BASE_TYPE_CHAR: return "-7";
    case flatbuffers::BASE_TYPE_UCHAR: return variant % 2 == 0 ? "255" : "1";
    case flatbuffers::BASE_TYPE_INT: return variant % 2 == 0 ? "-123456" : "7";
    case flatbuffers::BASE_TYPE_UINT: return "4294967295";
    // This is -(2^53 + 1), which a double cannot hold, so a detour through floating point would
    // change it.
    case flatbuffers::BASE_TYPE_LONG: return "-9007199254740993";
    case flatbuffers::BASE_TYPE_ULONG: return "18446744073709551615";
    default: return "3";
  }
}

}  // namespace

std::unique_ptr<flatbuffers::Parser> newSchemaParser() {
  flatbuffers::IDLOptions options;
  options.output_default_scalars_in_json = true;
  options.strict_json = true;
  // A negative step also drops the line breaks, so the JSON comes out on one line.
  options.indent_step = -1;
  auto parser = std::make_unique<flatbuffers::Parser>(options);
  const std::string include = RODODEZ_SCHEMA_DIR;
  const char* includePaths[] = {include.c_str(), nullptr};
  for (const auto& file : schemaFiles()) {
    std::string source;
    if (!flatbuffers::LoadFile(file.c_str(), false, &source))
      throw std::runtime_error("cannot read schema");
    if (!parser->Parse(source.c_str(), includePaths, file.c_str())) {
      throw std::runtime_error("schema does not parse: " + parser->error_);
    }
  }
  return parser;
}

const flatbuffers::Parser& schemaParser() {
  static const auto parser = newSchemaParser();
  return *parser;
}

std::vector<const flatbuffers::StructDef*> eventTables() {
  std::vector<const flatbuffers::StructDef*> tables;
  for (const auto* table : schemaParser().structs_.vec) {
    const auto fields = fieldsBySlot(*table);
    if (!fields.empty() && fields[0]->name == "eventid" &&
        fields[0]->value.type.enum_def != nullptr &&
        fields[0]->value.type.enum_def->name == "EventId") {
      tables.push_back(table);
    }
  }
  return tables;
}

int registeredId(const flatbuffers::StructDef& table) {
  // The event_id attribute takes precedence; without it, the default of slot 0 is the id.
  if (const auto* attribute = table.attributes.Lookup("event_id"))
    return std::stoi(attribute->constant);
  return std::stoi(fieldsBySlot(table)[0]->value.constant);
}

std::string fullJson(const flatbuffers::StructDef& table, int depth) {
  std::ostringstream json;
  json << "{";
  bool first = true;
  int variant = 0;
  for (const auto* field : fieldsBySlot(table)) {
    const auto& type = field->value.type;
    std::string value;
    if (field->name == "eventid") {
      value = field->value.constant;
    } else if (type.base_type == flatbuffers::BASE_TYPE_STRING) {
      value = "\"" + field->name + " \\u00e4\\u20ac\"";
    } else if (type.base_type == flatbuffers::BASE_TYPE_STRUCT) {
      // Tables can contain themselves, so the depth ends the recursion. The field is skipped
      // before any comma is written, which keeps the JSON valid.
      if (depth <= 0) continue;
      value = fullJson(*type.struct_def, depth - 1);
    } else if (type.base_type == flatbuffers::BASE_TYPE_VECTOR) {
      const auto element = type.VectorType();
      if (element.base_type == flatbuffers::BASE_TYPE_STRING) {
        value = "[\"one\", \"\"]";
      } else if (element.base_type == flatbuffers::BASE_TYPE_STRUCT) {
        if (depth <= 0) {
          value = "[]";
        } else {
          // The second element is an empty record, so one vector covers both a filled table and
          // one with its fields absent.
          value = "[" + fullJson(*element.struct_def, depth - 1) + ", {}]";
        }
      } else {
        value = "[" + scalarJson(element, 0) + ", " + scalarJson(element, 1) + "]";
      }
    } else {
      // The counter moves on with each scalar field, so two int fields in a row get -123456 and 7
      // and a mix-up between them shows.
      value = scalarJson(type, variant++);
    }
    json << (first ? "" : ", ") << "\"" << field->name << "\": " << value;
    first = false;
  }
  json << "}";
  return json.str();
}

std::vector<std::uint8_t> bufferFromJson(const std::string& tableName, const std::string& json,
                                         std::string* error) {
  // Reading every schema file costs far more than building one buffer, and the table tests build
  // one for each of several hundred tables: one parser serves them all. A JSON object leaves the
  // schema as it was and only fills the builder, which is emptied before the next; a parse that
  // fails may leave its state half-way, so the parser is replaced after one.
  thread_local std::unique_ptr<flatbuffers::Parser> parser;
  if (!parser) parser = newSchemaParser();
  parser->builder_.Clear();
  if (!parser->SetRootType(("rododez.schema." + tableName).c_str()) ||
      !parser->Parse(json.c_str())) {
    // The message belongs to the parser, so it is copied before the reset destroys it.
    if (error != nullptr) *error = parser->error_;
    parser.reset();
    return {};
  }
  const auto* data = parser->builder_.GetBufferPointer();
  return {data, data + parser->builder_.GetSize()};
}

std::string jsonFromBuffer(const std::string& tableName, const std::vector<std::uint8_t>& bytes) {
  static auto parser = newSchemaParser();
  // A buffer does not name its root table, so the type is set on each call. GenerateText does not
  // verify what it reads, so the bytes must form a sound buffer of that table.
  parser->SetRootType(("rododez.schema." + tableName).c_str());
  std::string json;
  if (!flatbuffers::GenerateText(*parser, bytes.data(), &json)) return "<cannot print>";
  return json;
}

std::vector<std::uint8_t> packToBytes(const EventT& event) {
  SlotBuilder builder;
  builder.Finish(event.pack(builder));
  // The bytes belong to the builder, which ends with this function, so they are copied out.
  const auto* data = builder.GetBufferPointer();
  return {data, data + builder.GetSize()};
}

}  // namespace rododez::events::testing
