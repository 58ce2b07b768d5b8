// Second process for the engine tests: holds locks or opens, works on a table, or dies in the
// middle of a commit, as the test that started it asks. Reports on standard output, one line per event, and keeps
// what it holds until its standard input is closed.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/disk_storage.h"
#include "engine/access/table.h"
#include "engine/core/engine_error.h"
#include "engine/file/database_file.h"
#include "engine/file/disk_database_data.h"
#include "engine/file/disk_page_manager.h"

namespace {

void waitForEndOfInput()
{
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
}

// Dies, as a crash would, at the first page write of a commit.
class CrashingPageManager : public engine::DiskPageManager {
public:
    bool crashOnWrite = false;

    void writePage(engine::Page& page) override
    {
        if (crashOnWrite)
            ::raise(SIGKILL);
        DiskPageManager::writePage(page);
    }

    void writePages(std::span<engine::Page* const> pages) override
    {
        if (crashOnWrite)
            ::raise(SIGKILL);
        DiskPageManager::writePages(pages);
    }
};

int holdLock(const std::string& file, std::int64_t offset)
{
    engine::DatabaseFile f;
    f.openFile(file, engine::AccessMode::ReadWrite, engine::ShareMode::ReadWrite);
    std::cout << (f.lockByte(offset) ? "locked" : "busy") << std::endl;
    waitForEndOfInput();
    return 0;
}

int holdOpen(const std::string& file, const std::string& how)
{
    engine::DiskPageManager pages;
    engine::OpenMode mode;
    mode.exclusive = how == "exclusive";
    mode.multiUser = how == "multi-user";
    const engine::OpenResult r = pages.openDatabaseFile(file, engine::Password{}, mode);
    std::cout << "open" << (r.mode.readOnly ? " read-only" : "") << std::endl;
    waitForEndOfInput();
    return 0;
}

int crashInCommit(const std::string& file)
{
    CrashingPageManager pages;
    pages.openDatabaseFile(file, engine::Password{}, engine::OpenMode{});
    engine::Page& page = pages.addPage(engine::SessionId(0), engine::PageType::TableRecord);
    pages.releasePage(page);
    pages.crashOnWrite = true;
    pages.commitSession(engine::SessionId(0));
    std::cout << "committed" << std::endl;
    return 0;
}

// Drives a database object by commands, one per line on standard input, each answered by one
// line ("error CODE TEXT" on a failure). Sessions are numbered in the order connected.
//   connect                          "session ID" or "session ID read-only"
//   disconnect N                     "disconnected"
//   lock N KEY TYPE / unlock N KEY TYPE     table lock on the locks file at page KEY:
//                                    "locked" / "busy" / "unlocked"
//   record N KEY PAGE SLOT           record lock: "locked" / "busy"
//   lock-tables / unlock-tables      the catalogue lock: "locked" / "unlocked"
//   add-table NAME                   adds a catalogue entry and commits: "added"
//   tables                           "tables A,B,..."
int driveDatabase(const std::string& file, const std::string& how)
{
    engine::DatabaseSettings settings;
    settings.fileName = file;
    engine::DiskDatabaseData db(settings);
    db.setLockRetry(engine::RetryPolicy{50, std::chrono::milliseconds(10)});
    std::vector<std::unique_ptr<engine::SessionConnection>> sessions;
    const auto session = [&](std::istringstream& in) -> engine::SessionConnection& {
        std::size_t n = 0;
        in >> n;
        return *sessions.at(n);
    };
    constexpr int kTries = 3;
    constexpr std::chrono::milliseconds kPause{10};
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        try {
            if (command == "connect") {
                auto s = std::make_unique<engine::SessionConnection>();
                s->multiUser = how == "multi-user";
                s->exclusive = how == "exclusive";
                db.connectSession(*s);
                std::cout << "session " << s->id.value() << (s->readOnly ? " read-only" : "") << std::endl;
                sessions.push_back(std::move(s));
            } else if (command == "disconnect") {
                db.disconnectSession(session(in));
                std::cout << "disconnected" << std::endl;
            } else if (command == "lock" || command == "unlock") {
                engine::SessionConnection& s = session(in);
                std::int32_t key = 0;
                int type = 0;
                in >> key >> type;
                const auto lockType = static_cast<engine::TableLockType>(type);
                if (command == "unlock") {
                    db.releaseTableLock(s.id, engine::PageNo(key), lockType, true);
                    std::cout << "unlocked" << std::endl;
                } else {
                    const bool locked =
                        db.acquireTableLock(s.id, engine::PageNo(key), lockType, true, kTries, kPause);
                    std::cout << (locked ? "locked" : "busy") << std::endl;
                }
            } else if (command == "record") {
                engine::SessionConnection& s = session(in);
                std::int32_t key = 0;
                engine::RecordLockId id;
                in >> key >> id.pageNo >> id.slot;
                const bool locked = db.lockRecord(s.id, engine::PageNo(key), id, kPause, kTries);
                std::cout << (locked ? "locked" : "busy") << std::endl;
            } else if (command == "lock-tables") {
                db.lockTables();
                std::cout << "locked" << std::endl;
            } else if (command == "unlock-tables") {
                db.unlockTables();
                std::cout << "unlocked" << std::endl;
            } else if (command == "add-table") {
                std::string name;
                in >> name;
                engine::DiskDatabaseData::TablesLock catalogue(db);
                db.addTable(db.getNextObjectID(), name, engine::kNoPage, engine::kNoPage, engine::kNoPage);
                db.commit(engine::kSystemSessionId, false);
                std::cout << "added" << std::endl;
            } else if (command == "tables") {
                std::string names;
                for (const std::string& n : db.getTableNames())
                    names += (names.empty() ? "" : ",") + n;
                std::cout << "tables " << names << std::endl;
            } else {
                std::cout << "unknown command " << command << std::endl;
            }
        } catch (const engine::EngineError& e) {
            std::cout << "error " << e.nativeCode() << ' ' << e.what() << std::endl;
        }
    }
    return 0;
}

// Drives the table "dictionary" (in the order of its index "word") of a database file through
// the table objects, one command per line, each answered by one line ("error TEXT" on a
// failure). Lock waits are a few short attempts, so that refusals come at once.
//   open / open exclusive   "open"            close        "closed"
//   count                   "count N"
//   first / next            "word W", or "eof" past the end
//   seek W                  "word W" or "missing"
//   insert W                "inserted"
//   edit / cancel           "editing" / "cancelled"
//   delete                  "deleted"
int driveTable(const std::string& file, const std::string& how)
{
    constexpr engine::RetryPolicy kQuick{3, std::chrono::milliseconds(10)};
    engine::DiskStorageProvider disk(engine::TableLockWaits{kQuick, kQuick, kQuick, kQuick, kQuick, kQuick});
    engine::Database db("Database1", disk);
    db.setDatabaseFileName(file);
    db.setDatabaseName("child");
    db.settings().multiUser = how == "multi-user";
    engine::Table table("Table1");
    table.setDatabaseName("child");
    table.setTableName("dictionary");
    table.setIndexName("word");
    const auto word = [&] { return "word " + table.fieldNamed("Word").asString(); };
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command, argument;
        in >> command >> argument;
        try {
            if (command == "open") {
                table.exclusive = argument == "exclusive";
                table.open();
                std::cout << "open" << std::endl;
            } else if (command == "close") {
                table.close();
                std::cout << "closed" << std::endl;
            } else if (command == "count") {
                std::cout << "count " << table.recordCount() << std::endl;
            } else if (command == "first" || command == "next") {
                command == "first" ? table.first() : table.next();
                std::cout << (table.eof() ? "eof" : word()) << std::endl;
            } else if (command == "seek") {
                std::cout << (table.seekKey({argument}) ? word() : "missing") << std::endl;
            } else if (command == "insert") {
                table.insertValues({argument, "{\\rtf1 " + argument + "}"});
                std::cout << "inserted" << std::endl;
            } else if (command == "edit") {
                table.edit();
                std::cout << "editing" << std::endl;
            } else if (command == "cancel") {
                table.cancel();
                std::cout << "cancelled" << std::endl;
            } else if (command == "delete") {
                table.deleteRecord();
                std::cout << "deleted" << std::endl;
            } else {
                std::cout << "unknown command " << command << std::endl;
            }
        } catch (const std::exception& e) {
            std::cout << "error " << e.what() << std::endl;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "hold-lock" && argc == 4)
            return holdLock(argv[2], std::atoll(argv[3]));
        if (command == "hold-open" && argc == 4)
            return holdOpen(argv[2], argv[3]);
        if (command == "crash-in-commit" && argc == 3)
            return crashInCommit(argv[2]);
        if (command == "database" && argc == 4)
            return driveDatabase(argv[2], argv[3]);
        if (command == "table" && argc == 4)
            return driveTable(argv[2], argv[3]);
    } catch (const engine::EngineError& e) {
        std::cout << "error " << e.nativeCode() << ' ' << e.what() << std::endl;
        return 1;
    }
    std::cerr << "usage: engine_test_child hold-lock FILE OFFSET | hold-open FILE "
                 "exclusive|single-user|multi-user | crash-in-commit FILE | database FILE "
                 "exclusive|single-user|multi-user | table FILE single-user|multi-user\n";
    return 2;
}
