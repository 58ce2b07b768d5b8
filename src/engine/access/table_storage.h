#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/storage/table_definition_builder.h"
#include "engine/storage/table_metadata.h"

namespace engine {

// A field's value as stored: the text bytes of a string field (8-bit rule, no terminator), the
// bytes of a BLOB or memo, the little-endian bytes of a number; nullopt is NULL.
using FieldValue = std::optional<std::string>;
using RecordValues = std::vector<FieldValue>;

enum class GetMode { Current = 0, Next = 1, Prior = 2 };
enum class GetResult { Found = 0, Bof = 1, Eof = 2, NotFound = 3 };
enum class SearchCondition { Equal = 1, Greater = 3, GreaterOrEqual = 5 };

// Result codes of record changes (0 done, negative: what went wrong; see changeResultText).
namespace change_result {
inline constexpr int Done = 0, InsertFailed = -1, UpdateFailed = -2, DeleteFailed = -3,
                     UpdateModified = -4, DeleteModified = -5, UpdateDeleted = -6,
                     DeleteDeleted = -7, CheckFailed = -8, RecordLocked = -12, TableLocked = -13;
}
// The text of a result code ("Error adding record" ...); for CheckFailed the caller supplies
// the check's own message.
std::string changeResultText(int code);

// What a cursor keeps between calls into its table: position, current record, options.
struct CursorState {
    std::int32_t sessionId = 0;
    bool exclusive = false;
    int activeIndex = -1;            // position in the table's index list; -1 = natural order
    std::int64_t rowId = -1;         // the current record's identifier (the bookmark)
    bool bof = true;
    bool eof = false;
    RecordValues record;             // the current record's values
    std::string lastError;           // message of the check that refused the last change
    std::int64_t storageHandle = -1; // the storage's own record of this cursor
};

// One table of an open database, shared by all cursors on it.
class TableStorage {
public:
    virtual ~TableStorage() = default;

    virtual const TableMetadata& metadata() const = 0;

    // Registers and unregisters a cursor. Throws the table's lock and exclusivity failures.
    virtual void open(CursorState& c) = 0;
    virtual void close(CursorState& c) = 0;

    // Moves `c` (mode Next/Prior) or re-reads its record (Current) in its current order.
    // Any result but Found leaves `c` as it was, but for its bof and eof flags.
    virtual GetResult getRecord(CursorState& c, GetMode mode) = 0;
    virtual std::int64_t recordCount(const CursorState& c) = 0;
    // 1-based position of the current record in the current order, -1 when none.
    virtual std::int64_t recNo(const CursorState& c) = 0;
    // Moves to record number n (beyond the count: the last record).
    virtual void setRecNo(CursorState& c, std::int64_t n) = 0;
    // Searches the active index for the first `keyFields` columns of `key`; on success moves
    // `c` to the record found.
    virtual bool keySearch(CursorState& c, const RecordValues& key, int keyFields,
                           SearchCondition condition) = 0;
    // Searches for the first record whose fields at positions `fields` hold `values` (one
    // value per field): through the first index whose leading columns are exactly those
    // fields, compared as that index compares, else in physical order with texts compared
    // case-sensitively. On success moves `c` to the record found; false leaves `c` as it was.
    virtual bool locate(CursorState& c, std::span<const int> fields, const RecordValues& values) = 0;

    // Record changes report a change_result code; a refused check leaves its message in
    // c.lastError.
    virtual int beginEdit(CursorState& c) = 0;
    virtual int insert(CursorState& c) = 0;                                 // c.record
    virtual int update(CursorState& c, const RecordValues& original) = 0;   // c.record at c.rowId
    virtual int remove(CursorState& c) = 0;                                 // the record at c.rowId
    // Ends an edit begun with beginEdit (releases its locks) without storing.
    virtual void endEdit(CursorState& c) = 0;
};

// What the file reports about itself once open.
struct DatabaseFileInfo {
    bool readOnly = false;
    bool multiUser = false;
    bool needsRepair = false;        // not closed correctly last time
    bool oldFormat = false;          // a format older than this engine writes
    std::int32_t maxConnections = 0;
    std::int32_t pageSize = 0;
    std::int32_t pagesPerExtent = 0;
    std::uint8_t cryptoAlgorithm = 0;
};

// How a database file is opened or created.
struct DatabaseFileSettings {
    std::string fileName;
    std::string password;
    bool exclusive = false;
    bool multiUser = false;
    bool readOnly = false;
    std::int32_t maxConnections = 500;
    std::int32_t pageSize = 4096;
    std::int32_t pagesPerExtent = 8;
    std::uint8_t cryptoAlgorithm = 0;
};

// An open database file.
class DatabaseStorage {
public:
    virtual ~DatabaseStorage() = default;

    virtual DatabaseFileInfo info() const = 0;
    // The table named `name` (case-insensitive). Throws "Table '%s' not exists." (30396).
    virtual std::shared_ptr<TableStorage> openTable(std::string_view name) = 0;
    // Throws "Cannot create table. Table '%s' already exists" and the definition failures.
    virtual void createTable(std::string_view name, std::span<const ClientFieldDef> fields,
                             std::span<const ClientIndexDef> indexes) = 0;
    // Creates a table with the definitions of `meta` (fresh ids), for copying a table.
    virtual void createTableLike(std::string_view name, const TableMetadata& meta) = 0;
    virtual std::vector<std::string> tableNames() = 0;

    // Changes of whole tables. Deleting and renaming refuse a table that cursors have open:
    // "Cannot delete table '%s'. Table is open by another dataset" / "Cannot rename table ...".
    virtual void emptyTable(std::string_view name) = 0;
    virtual void deleteTable(std::string_view name) = 0;
    virtual void renameTable(std::string_view oldName, std::string_view newName) = 0;
    // Throws "Field '%s' not found", "Cannot rename field '%s'. Field '%s' already exists".
    virtual void renameField(std::string_view table, std::string_view oldName, std::string_view newName) = 0;
    virtual void addIndex(std::string_view table, const ClientIndexDef& index) = 0;
    // Throws "Index '%s' not found".
    virtual void dropIndex(std::string_view table, std::string_view index) = 0;

    // The transaction of this open's session. Record changes made while one is active reach
    // the file together at commit, instead of one by one; rollback drops them. Changes of whole
    // tables (above) are never part of it. A record change that fails inside a transaction
    // rolls all of it back and ends it. Closing with a transaction active rolls it back.
    virtual bool inTransaction() const = 0;
    // Callers check inTransaction() first: starting one while active, or ending one while none
    // is, is a caller's mistake.
    virtual void startTransaction() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
};

// Where database files live: on disk, or in memory for in-memory databases and tests.
class StorageProvider {
public:
    virtual ~StorageProvider() = default;
    virtual bool fileExists(const std::string& fileName) = 0;
    virtual std::unique_ptr<DatabaseStorage> open(const DatabaseFileSettings& s) = 0;
    virtual void create(const DatabaseFileSettings& s) = 0;
    virtual void remove(const std::string& fileName) = 0;
    virtual void rename(const std::string& from, const std::string& to) = 0;
};

} // namespace engine
