#pragma once

#include <memory>
#include <string>

#include "engine/access/database.h"
#include "engine/access/disk_storage.h"
#include "engine/access/table.h"

namespace vkdb {

// What `--create` makes: the word-table schema ("Word" STRING 240, "Transl" FORMATTEDMEMO),
// as a dictionary (with the unique, case-sensitive index "Word" on "Word") or as a word table
// (no index).
enum class WordTableKind { Dictionary, Word };

// A database file on disk as the program sees it: the engine's database object (database name
// "vkdb" in the session "Default") with table objects on its tables. Closes everything when it
// goes away.
class DatabaseAccess {
public:
    DatabaseAccess(const std::string& file, const std::string& password);
    ~DatabaseAccess();
    DatabaseAccess(const DatabaseAccess&) = delete;
    DatabaseAccess& operator=(const DatabaseAccess&) = delete;

    engine::Database& database() { return db_; }
    bool fileExists();

    // Creates an empty file with `maxConnections` session slots when none exists; returns
    // whether it did.
    bool createIfMissing(int maxConnections);
    // Opens the file. Throws "Database file '%s' does not exist" (without an object prefix)
    // and the engine's failures.
    void open();

    // Creates `table` with the word-table schema of `kind`. Throws "Cannot create table.
    // Table '%s' already exists".
    void createWordTable(const std::string& table, WordTableKind kind);

    // A table object on `table`, open, in the order of `indexName` (empty: natural order).
    std::unique_ptr<engine::Table> openTable(const std::string& table, const std::string& indexName = {});
    // The stored definitions of `table` (fields, indexes, constraints), through the database
    // object's storage; the pointer keeps them alive.
    std::shared_ptr<engine::TableStorage> tableStorage(const std::string& table);

private:
    engine::DiskStorageProvider provider_;
    engine::Database db_;
};

} // namespace vkdb
