#pragma once

#include "events/event_base.h"

#include <flatbuffers/idl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rododez::events::testing {

// Every schema file parsed by FlatBuffers' own parser: an encoder and a JSON printer that share no
// code with ours, to check our generated pack and unpack against.
const flatbuffers::Parser& schemaParser();

// A fresh parser over every schema file, for building buffers from JSON (parsing changes state).
std::unique_ptr<flatbuffers::Parser> newSchemaParser();

// Every event table of the schema (tables whose slot 0 is the event id).
std::vector<const flatbuffers::StructDef*> eventTables();

// The id under which the decoding table registers a table.
int registeredId(const flatbuffers::StructDef& table);

// A JSON object that sets every field of the table to a value other than its default, nesting
// records to `depth` levels.
std::string fullJson(const flatbuffers::StructDef& table, int depth = 2);

// The buffer flatc builds from JSON for a table, or an empty vector with the parser's error.
std::vector<std::uint8_t> bufferFromJson(const std::string& tableName, const std::string& json,
                                         std::string* error = nullptr);

// The JSON flatc prints for a buffer whose root is the named table; default scalars included.
std::string jsonFromBuffer(const std::string& tableName, const std::vector<std::uint8_t>& bytes);

// The buffer our encoder packs for an event.
std::vector<std::uint8_t> packToBytes(const EventT& event);

}  // namespace rododez::events::testing
