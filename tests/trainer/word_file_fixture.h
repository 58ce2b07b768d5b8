#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/access/table_storage.h"

// Writes a word file into `provider`: the database file `fileName` holding the word table
// `tableName` with `words` (word, translation as stored: RTF or plain text), in order.
void createWordFile(engine::StorageProvider& provider, const std::string& fileName, const std::string& tableName,
                    const std::vector<std::pair<std::string, std::string>>& words);
