// Second process for the engine tests: holds locks or opens, or dies in the middle of a commit,
// as the test that started it asks. Reports on standard output, one line per event, and keeps
// what it holds until its standard input is closed.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/core/engine_error.h"
#include "engine/file/database_file.h"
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
    } catch (const engine::EngineError& e) {
        std::cout << "error " << e.nativeCode() << ' ' << e.what() << std::endl;
        return 1;
    }
    std::cerr << "usage: engine_test_child hold-lock FILE OFFSET | hold-open FILE "
                 "exclusive|single-user|multi-user | crash-in-commit FILE\n";
    return 2;
}
