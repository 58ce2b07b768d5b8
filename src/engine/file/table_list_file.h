#pragma once

#include <string>
#include <vector>

#include "engine/file/internal_db_transacted_access_file.h"
#include "engine/file/page_manager.h"
#include "engine/file/table_list_record.h"

namespace engine {

// The catalogue of a database's tables: a transacted internal file of type 6 "TableList Page"
// (never compressed) holding one TableListRecord per table in creation order, and the records
// as last loaded. Names compare without regard to case. Reads and writes go through
// SystemSessionId; saved changes reach the file when that session commits.
class TableListFile {
public:
    explicit TableListFile(PageManager& pages);

    bool isOpen() const { return file_.isOpen(); }
    PageNo startPage() const { return file_.startPage(); }

    // Creates the (empty) file of a new database and opens it. Returns its start page.
    PageNo createFile();
    // Opens the file at `startPage` and loads it. Throws 30393 "Table list file already
    // opened." when open.
    void open(PageNo startPage);
    // Reloads the records from the file (with version check, so that another process's
    // committed changes are seen in multi-user mode).
    void load();
    // Writes all records (272 × count bytes) for SystemSessionId.
    void save();

    const std::vector<TableListRecord>& records() const { return records_; }
    // The record of `name`, nullptr when none.
    const TableListRecord* find(const std::string& name) const;

    // Changes of the records in memory; the caller saves them. Each leaves the records as they
    // were when it throws.
    // Throws 30395 "Cannot create table. Table '%s' already exists".
    void add(const TableListRecord& record);
    // Throws EngineError(notFoundCode, "Table '%s' not exists.") for an unknown name.
    void remove(const std::string& name, std::int32_t notFoundCode);
    // Renames `oldName` to `newName` (cut to 255 characters). Throws EngineError(notFoundCode,
    // "Table '%s' not exists.") for an unknown name and 30395 when another table is called
    // `newName`.
    void rename(const std::string& oldName, const std::string& newName, std::int32_t notFoundCode);

private:
    std::vector<TableListRecord>::iterator findRecord(const std::string& name);

    InternalDBTransactedAccessFile file_;
    std::vector<TableListRecord> records_;
};

} // namespace engine
