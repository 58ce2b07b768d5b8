#pragma once

#include <vector>

#include "engine/storage/table_definition_builder.h"

// The schema of word tables and dictionary tables: "Word" STRING(240), then "Transl"
// FORMATTEDMEMO (the translation as rich text). Records are inserted with their values in this
// field order.
std::vector<engine::ClientFieldDef> wordTableFields();

// The dictionaries' index "Word" on "Word": unique, ascending, case-sensitive.
engine::ClientIndexDef dictionaryWordIndex();
