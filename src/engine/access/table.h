#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/access/data_link.h"
#include "engine/access/field.h"
#include "engine/access/table_storage.h"

namespace engine {

class Database;

enum class TableState { Inactive, Browse, Edit, Insert, SetKey };

// The table object: a cursor over one table of a database found by `databaseName` in the
// session "Default", with one current record, a state, field objects and hooks. Every
// operation that moves or searches first applies the browse-mode rule (an edited record is
// posted when modified and cancelled otherwise).
//
// Failures: component errors as AccessError ("Table1: Missing TableName property"), errors of
// storing a record as AccessError::store ("Engine Error # -8 ..."), engine errors as
// EngineError.
class Table {
public:
    using Hook = std::function<void(Table&)>;

    explicit Table(std::string objectName);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const std::string& objectName() const { return objectName_; }

    // Properties; database and table names change only while closed.
    const std::string& databaseName() const { return databaseName_; }
    void setDatabaseName(const std::string& name);
    const std::string& tableName() const { return tableName_; }
    void setTableName(const std::string& name);
    const std::string& indexName() const { return indexName_; }
    // May change while open: the browse-mode rule runs, the records are read in the new order
    // and the first becomes current. Throws "Cannot find index %s" (10325).
    void setIndexName(const std::string& name);
    bool exclusive = false;
    bool readOnly = false;
    // Definitions createTable creates.
    std::vector<ClientFieldDef> fieldDefs;
    std::vector<ClientIndexDef> indexDefs;

    // Hooks, run by the operations below.
    Hook beforeInsert, afterInsert, afterEdit, beforePost, afterPost, afterCancel, beforeScroll,
        afterScroll;

    void open();
    void close();
    bool active() const { return state_ != TableState::Inactive; }
    TableState state() const { return state_; }
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool modified() const { return modified_; }

    // Position of the current record in the current order from 1; -1 while inserting or
    // without a current record.
    std::int64_t recNo();
    // Makes the record at `n` current (beyond the count: the last record).
    void setRecNo(std::int64_t n);
    // 0 while closed. Throws 54005 "Table is locked" when another process keeps the table
    // locked (multi-user), as do recNo, setRecNo, seekKey, seekNearest and locate.
    std::int64_t recordCount();

    // Moves in the current order. A move that cannot read the table (another process keeps it
    // locked) leaves the current record; next and prior then also set the end or beginning flag.
    void first();
    void next();
    void prior();
    void last();

    void insert();
    void append();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Inserts one record with `values` in field order. A record refused by a constraint is
    // dropped silently: the previous record stays current and afterPost runs.
    void insertValues(const std::vector<std::string>& values);

    // Exact search of the active index on its leading fields. Throws "No index currently
    // active". Not found: the current record stays and the result is false.
    bool seekKey(const std::vector<std::string>& values);
    // The first record whose key is greater than or equal to `values`; the last when none.
    void seekNearest(const std::vector<std::string>& values);

    // Makes current the first record whose fields `fields` (names, any case) hold `values`
    // (texts, as field objects take them): searched through the first index whose leading
    // columns are exactly those fields, compared as that index compares, else in natural order
    // with texts compared case-sensitively. Not found (or no field given): the current record
    // stays and the result is false. Throws "Field '%s' not found" for an unknown name and
    // 54006 "Error - different list lengths. L1 = %d, L2 = %d" when the lists differ in length.
    bool locate(const std::vector<std::string>& fields, const std::vector<std::string>& values);

    void savePosition();
    void restorePosition();
    // Re-reads the current record from the table.
    void refresh();

    // The bookmark of the current record, and moving back to one.
    std::int64_t bookmark() const { return cursor_.rowId; }
    void gotoBookmark(std::int64_t bookmark);

    // Field objects in field order; fieldNamed matches without regard to case and throws
    // "Field '%s' not found" when there is none.
    const std::vector<std::unique_ptr<Field>>& fields() const { return fields_; }
    Field& fieldNamed(const std::string& name);
    Field* findField(const std::string& name);

    // Creates the table from fieldDefs and indexDefs in the database; the table stays closed.
    void createTable();

    void addLink(DataLink& link);
    void removeLink(DataLink& link);

    // For field objects.
    const RecordValues& currentValues() const { return cursor_.record; }
    void setFieldValue(const Field& f, FieldValue value);

private:
    Database& database();
    void checkActive() const;
    void checkBrowseMode();
    void setState(TableState s);
    void notifyDataSet();
    void run(const Hook& h);
    void readFirst();
    // Runs the scroll hooks around `search`, which moves the cursor to a record it finds;
    // when it finds none the cursor stays where it was. Returns what `search` returned.
    bool moveToFound(const std::function<bool()>& search);
    // Keeps the position and record in beforeChange_ and gives the cursor an empty record.
    void startNewRecord();
    // Moves one record forward or back; at the end sets the end or beginning flag.
    void step(GetMode mode);
    RecordValues keyFromTexts(const std::vector<std::string>& values, int& count) const;
    [[noreturn]] void componentError(const std::string& text) const;

    std::string objectName_;
    std::string databaseName_;
    std::string tableName_;
    std::string indexName_;
    Database* database_ = nullptr;
    std::shared_ptr<TableStorage> storage_;
    CursorState cursor_;
    TableState state_ = TableState::Inactive;
    bool bof_ = true;
    bool eof_ = true;
    bool modified_ = false;
    CursorState beforeChange_;           // position and record before insert/edit
    std::optional<CursorState> saved_;   // savePosition
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<DataLink*> links_;
};

} // namespace engine
