#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "engine/access/table_storage.h"

using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes a dictionary into `provider`: the database file `fileName` holding the table
// "dictionary" of the word-table schema with the unique index "Word", filled with `entries`
// (headword, translation as stored).
void createDictionaryFile(engine::StorageProvider& provider, const std::string& fileName, const Entries& entries);

// A dictionary open as the dictionary window opens it: "Database2"/"Table2" on the database
// name "diction", index "word".
class OpenDictionary {
public:
    OpenDictionary(engine::StorageProvider& provider, const std::string& fileName);
    ~OpenDictionary();

    // The current headword.
    std::string headword();
    // Every headword with its translation, in index order.
    Entries entries();

    engine::Database database;
    engine::Table table{"Table2"};
};
