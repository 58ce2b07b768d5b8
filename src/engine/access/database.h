#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/access/table_storage.h"

namespace engine {

class Table;

// The database object: one database file as the program sees it, found by its tables through
// `databaseName` in its session. Opening never creates a file; `createDatabaseFile` does.
class Database {
public:
    // `objectName` prefixes the object's own errors ("Database2: ..."); `provider` says where
    // files live.
    Database(std::string objectName, StorageProvider& provider);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& objectName() const { return objectName_; }

    const std::string& databaseFileName() const { return settings_.fileName; }
    // A different file name closes the database first.
    void setDatabaseFileName(const std::string& fileName);
    const std::string& databaseName() const { return databaseName_; }
    // Throws "Cannot perform this operation on an open database" while open and
    // "Duplicate database name '%s'" when another object of the session has the name.
    void setDatabaseName(const std::string& name);
    const std::string& sessionName() const { return sessionName_; }
    void setSessionName(const std::string& name);

    // Settings of the file; on open replaced by what the file says.
    DatabaseFileSettings& settings() { return settings_; }
    const DatabaseFileSettings& settings() const { return settings_; }
    bool keepConnection = true;

    // Asked when the file reports that it was not closed correctly; true repairs it. Without
    // an answer the file is used as it is.
    std::function<bool()> confirmRepair;
    // Told before an old-format file is converted.
    std::function<void()> announceConversion;
    // Progress of a repair, 0..100; false stops the copying.
    std::function<bool(int percent)> repairProgress;
    // The problems a repair met, one line per table.
    std::function<void(const std::string& report)> repairReport;

    bool connected() const { return storage_ != nullptr; }
    // Opens the file. Throws "Database name missing", "Database file '%s' does not exist",
    // "Duplicate database name '%s'" and the file's own failures.
    void open();
    // Closes every table open on this database, then the file. Closing a closed database
    // does nothing.
    void close();
    // Creates a new, empty file with the settings. Throws on an open database.
    void createDatabaseFile();

    // A transaction groups the record changes of this database's tables: they reach the file
    // together at commit (one write of each changed page, instead of one write per change);
    // rollback drops them and the tables show the committed records again. Changes of whole
    // tables are not part of it, and a record change that fails inside one rolls it all back
    // and ends it. Closing the database rolls back what is not committed.
    // Throw "Cannot perform this operation on a closed database", and "Transaction is already
    // active" / "No transaction is active" for a start while one is active / an end without one.
    bool inTransaction() const { return storage_ && storage_->inTransaction(); }
    void startTransaction();
    void commit();
    void rollback();

    // The open file; throws "Cannot perform this operation on a closed database" when closed.
    DatabaseStorage& storage();

    // Tables hold the database while they are open.
    void attachTable(Table& t);
    void detachTable(Table& t);

private:
    void attachToSession();
    // Rebuilds the file by copying every table into a fresh file that then takes its name.
    void rebuildFile();

    std::string objectName_;
    StorageProvider& provider_;
    DatabaseFileSettings settings_;
    std::string databaseName_;
    std::string sessionName_ = "Default";
    std::unique_ptr<DatabaseStorage> storage_;
    std::vector<Table*> tables_;
};

} // namespace engine
