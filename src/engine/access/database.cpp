/*
 * Wraps one database file for table objects: the database registers under its name with a session,
 * opens its storage through a StorageProvider, and tracks the tables attached to it. open() may
 * rebuild the file first, either by converting an old format or by repairing it once the
 * confirmRepair callback agrees. It then copies the file's real settings back into settings_.
 * Transaction calls go through storage(), which throws while the database is closed. Tables attach
 * when they use the database and detach when they close, and the last detach closes the database
 * unless keepConnection is set.
 */
#include "engine/access/database.h"

#include <algorithm>

#include "engine/access/access_error.h"
#include "engine/access/session.h"
#include "engine/access/table.h"

namespace engine {

namespace {

// A name that no session answers to falls back to the default session, so every lookup here yields
// some session to add to or remove from.
Session& sessionNamed(const std::string& name)
{
    if (Session* s = Session::find(name))
        return *s;
    return Session::defaultSession();
}

} // namespace

Database::Database(std::string objectName, StorageProvider& provider)
    : objectName_(std::move(objectName)), provider_(provider)
{
}

// The database is closed first, closing its tables, and is then taken out of its session's list so
// the session holds no pointer to it.
Database::~Database()
{
    close();
    sessionNamed(sessionName_).removeDatabase(*this);
}

void Database::setDatabaseFileName(const std::string& fileName)
{
    // Setting the same name again changes nothing; any other name closes an open database before
    // the name takes effect.
    if (fileName == settings_.fileName)
        return;
    close();
    settings_.fileName = fileName;
}

void Database::setDatabaseName(const std::string& name)
{
    if (name == databaseName_)
        return;
    if (connected())
        throw AccessError::component(objectName_, "Cannot perform this operation on an open database");
    Session& s = sessionNamed(sessionName_);
    // An empty name never counts as a duplicate, because attachToSession removes a database with
    // an empty name instead of adding it.
    if (Database* other = s.findDatabase(name); other && other != this && !name.empty())
        throw AccessError::component(objectName_, "Duplicate database name '" + name + "'");
    databaseName_ = name;
    attachToSession();
}

void Database::setSessionName(const std::string& name)
{
    if (connected())
        throw AccessError::component(objectName_, "Cannot perform this operation on an open database");
    // The database leaves its old session before the name changes, because sessionNamed then
    // resolves to the new one.
    sessionNamed(sessionName_).removeDatabase(*this);
    sessionName_ = name;
    attachToSession();
}

void Database::attachToSession()
{
    Session& s = sessionNamed(sessionName_);
    if (databaseName_.empty())
        s.removeDatabase(*this);
    else
        s.addDatabase(*this);
}

void Database::open()
{
    if (connected())
        return;
    if (databaseName_.empty())
        throw AccessError::component(objectName_, "Database name missing");
    Session& s = sessionNamed(sessionName_);
    if (Database* other = s.findDatabase(databaseName_); other && other != this)
        throw AccessError::component(objectName_, "Duplicate database name '" + databaseName_ + "'");
    s.addDatabase(*this);
    // The database is already added to the session when a missing file throws here.
    if (!provider_.fileExists(settings_.fileName))
        throw AccessError::component(objectName_, "Database file '" + settings_.fileName + "' does not exist");
    auto storage = provider_.open(settings_);
    DatabaseFileInfo info = storage->info();
    const bool convert = info.oldFormat;
    // Conversion happens without asking, and announceConversion only informs. Repair needs three
    // things: no conversion, a file flagged as needing repair, and a confirmRepair that exists and
    // returns true.
    const bool repair = !convert && info.needsRepair && confirmRepair && confirmRepair();
    if (convert && announceConversion)
        announceConversion();
    if (convert || repair) {
        // The open storage is dropped before rebuildFile opens the file again as its exclusive
        // source. It is then reopened so that info describes the rebuilt file.
        storage.reset();
        rebuildFile();
        storage = provider_.open(settings_);
        info = storage->info();
    }
    // These settings are taken from the file itself, not from what the caller set, so after open
    // they describe the file as it is.
    settings_.readOnly = info.readOnly;
    settings_.multiUser = info.multiUser;
    settings_.cryptoAlgorithm = info.cryptoAlgorithm;
    settings_.pageSize = info.pageSize;
    settings_.pagesPerExtent = info.pagesPerExtent;
    settings_.maxConnections = info.maxConnections;
    storage_ = std::move(storage);
}

// Copies every table, record by record, into fileName + ".tmp", collects problems as text in
// report, and swaps the copy in only when the run completes.
void Database::rebuildFile()
{
    DatabaseFileSettings target = settings_;
    target.fileName = settings_.fileName + ".tmp";
    target.exclusive = false;
    provider_.create(target);
    std::string report;
    bool completed = true;
    {
        DatabaseFileSettings source = settings_;
        source.exclusive = true;
        auto from = provider_.open(source);
        auto to = provider_.open(target);
        const auto names = from->tableNames();
        // A repairProgress that returns false at 0 % stops the rebuild before any table is copied.
        if (repairProgress && !repairProgress(0))
            completed = false;
        for (std::size_t i = 0; i < names.size() && completed; ++i) {
            try {
                auto src = from->openTable(names[i]);
                to->createTableLike(names[i], src->metadata());
                auto dst = to->openTable(names[i]);
                CursorState in;
                CursorState out;
                src->open(in);
                dst->open(out);
                while (src->getRecord(in, GetMode::Next) == GetResult::Found) {
                    out.record = in.record;
                    // A failed insert is written into the report and copying goes on; for
                    // CheckFailed the report carries the cursor's lastError instead of the code's
                    // text.
                    if (const int code = dst->insert(out); code != change_result::Done)
                        report += "Problem occured while copying table '" + names[i] + "': '" +
                                  (code == change_result::CheckFailed ? out.lastError : changeResultText(code)) + "'\n";
                }
                src->close(in);
                dst->close(out);
            } catch (const std::exception& e) {
                report += "Problem occured while copying table '" + names[i] + "': '" + e.what() + "'\n";
            }
            // Progress is (i + 1) * 100 / count; for 3 tables it reports 33, 66 and 100.
            // Cancelling at the last table still leaves completed true.
            if (repairProgress && !repairProgress(static_cast<int>((i + 1) * 100 / names.size())))
                completed = i + 1 == names.size();
        }
    }
    // Only a completed rebuild replaces the original file; a cancelled one deletes the copy and
    // reports "Unknown error" if nothing else was recorded.
    if (completed) {
        provider_.remove(settings_.fileName);
        provider_.rename(target.fileName, settings_.fileName);
    } else {
        provider_.remove(target.fileName);
        if (report.empty())
            report = "Unknown error";
    }
    if (!report.empty() && repairReport)
        repairReport(report);
}

void Database::close()
{
    if (!connected())
        return;
    // Closing a table detaches it: work on a copy of the list.
    const std::vector<Table*> open = tables_;
    for (Table* t : open)
        t->close();
    // Every table was closed from the copy above, so clearing the list drops only pointers that
    // close() would have removed anyway.
    tables_.clear();
    storage_.reset();
}

void Database::createDatabaseFile()
{
    if (connected())
        throw AccessError::component(objectName_, "Cannot perform this operation on an open database");
    provider_.create(settings_);
}

void Database::startTransaction()
{
    if (storage().inTransaction())
        throw AccessError::component(objectName_, "Transaction is already active");
    storage_->startTransaction();
}

void Database::commit()
{
    if (!storage().inTransaction())
        throw AccessError::component(objectName_, "No transaction is active");
    storage_->commit();
}

void Database::rollback()
{
    if (!storage().inTransaction())
        throw AccessError::component(objectName_, "No transaction is active");
    storage_->rollback();
    // The tables' current records may have gone or changed back with it. A table in the
    // middle of an edit keeps its edit.
    for (Table* t : std::vector<Table*>(tables_))
        if (t->state() == TableState::Browse)
            t->refresh();
}

// Throws on a closed database, which makes the transaction calls fail with a component error
// instead of touching a null storage.
DatabaseStorage& Database::storage()
{
    if (!storage_)
        throw AccessError::component(objectName_, "Cannot perform this operation on a closed database");
    return *storage_;
}

void Database::attachTable(Table& t)
{
    // Attaching the same table twice keeps one entry, so one detach removes it.
    if (std::find(tables_.begin(), tables_.end(), &t) == tables_.end())
        tables_.push_back(&t);
}

void Database::detachTable(Table& t)
{
    tables_.erase(std::remove(tables_.begin(), tables_.end(), &t), tables_.end());
    // The last table to detach closes the database unless keepConnection holds it open.
    if (tables_.empty() && !keepConnection)
        close();
}

} // namespace engine
