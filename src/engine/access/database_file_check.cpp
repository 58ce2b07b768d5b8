/*
 * Checks a database file without changing it. It opens the file as a disk database object,
 * connects one session for the length of the check and, holding the object's lock, notes whether
 * that session reports the file needs repair. It then checks each table the catalogue names. For
 * each table, the definitions and the header are read from the table's internal files and handed,
 * with a session page view, to TableChecker. The checker's problems and found-record count go into
 * the result.
 */
#include "engine/access/database_file_check.h"

#include <filesystem>

#include "engine/access/access_error.h"
#include "engine/core/engine_error.h"
#include "engine/file/disk_database_data.h"
#include "engine/file/internal_db_transacted_access_file.h"
#include "engine/storage/session_page_store.h"
#include "engine/storage/table_checker.h"

namespace engine {

namespace {

// Keeps a session connected for the length of the check.
class CheckSession {
public:
    explicit CheckSession(DiskDatabaseData& db) : db_(db) { db_.connectSession(session_); }
    // Disconnect failures are swallowed because a destructor that threw while unwinding from a
    // failed check would end the program.
    ~CheckSession()
    {
        try {
            db_.disconnectSession(session_);
        } catch (...) {
            // Nothing was written; the file closes with the database object.
        }
    }
    CheckSession(const CheckSession&) = delete;
    CheckSession& operator=(const CheckSession&) = delete;

    // The connection's id is the session every internal-file read and page view of the check uses.
    const SessionConnection& connection() const { return session_; }

private:
    DiskDatabaseData& db_;
    SessionConnection session_;
};

std::vector<std::byte> readInternalFile(DiskDatabaseData& db, PageType type, PageNo start, SessionId session)
{
    InternalDBTransactedAccessFile file(db.pageManager(), type);
    file.openInternalFile(start);
    return file.readAll(session, true);
}

// A failure reading the catalogue record, the definitions or the header ends this table's check
// with one problem and recordCount 0, and the caller goes on with the next table. Failures inside
// TableChecker are not caught here and end the whole check.
TableCheckResult checkTable(DiskDatabaseData& db, const std::string& name, SessionId session)
{
    TableCheckResult result;
    result.table = name;
    TableMetadata meta;
    TableHeader header;
    std::int32_t tableId = 0;
    try {
        const TableListRecord rec = db.getTableInfo(name);
        tableId = rec.tableId;
        meta = TableMetadata::decode(readInternalFile(db, PageType::TableMetaData, rec.metadataFile, session));
        header = TableHeader::decode(readInternalFile(db, PageType::TableMostUpdated, rec.mostUpdatedFile, session));
    } catch (const EngineError& e) {
        result.problems.push_back(std::string("definitions and counters: ") + e.what());
        return result;
    }
    result.recordCount = header.recordCount;
    SessionPageStore pages(db.pageManager(), session);
    TableChecker checker(pages, std::move(meta), header, tableId);
    result.problems = checker.run();
    result.recordsFound = checker.recordsFound();
    return result;
}

} // namespace

// True only when the file has no problem and every table's problem list is empty; a result with no
// tables and no file problem counts as sound.
bool DatabaseCheckResult::sound() const
{
    if (!fileProblems.empty())
        return false;
    for (const auto& t : tables)
        if (!t.problems.empty())
            return false;
    return true;
}

DatabaseCheckResult checkDatabaseFile(const DatabaseFileSettings& settings)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(settings.fileName, ec))
        throw AccessError::plain("Database file '" + settings.fileName + "' does not exist");
    // The file settings are copied into the disk engine's form, with the password carried together
    // with its crypto algorithm.
    DatabaseSettings s;
    s.fileName = settings.fileName;
    s.password = Password{settings.password, settings.cryptoAlgorithm};
    DiskDatabaseData db(s);
    CheckSession session(db);
    // The guard is declared after the session, so it is released before the session disconnects at
    // return.
    std::lock_guard guard(db.mutex());

    DatabaseCheckResult result;
    // needsRepair is only reported; the check never repairs or converts the file.
    if (session.connection().needsRepair)
        result.fileProblems.push_back("the file was not closed correctly or is of an old format: it needs repair");
    for (const std::string& name : db.getTableNames())
        result.tables.push_back(checkTable(db, name, session.connection().id));
    return result;
}

} // namespace engine
