#pragma once

#include <cstdint>
#include <string_view>

#include "engine/storage/field_def.h"

namespace testsupport {

// The fields of a word table: "Word" (STRING 240) and "Transl" (FORMATTEDMEMO) with the given
// BLOB compression settings.
engine::FieldDefs wordTableFields(std::uint8_t blobAlgorithm = 0, std::uint8_t blobMode = 0,
                                  std::int32_t blobBlockSize = engine::FieldDef::kDefaultBlobBlockSize);

// Adds a field of DataType `type` and `size` to `fields`.
void addField(engine::FieldDefs& fields, std::string_view name, engine::DataType type,
              std::int32_t size = 0);

} // namespace testsupport
