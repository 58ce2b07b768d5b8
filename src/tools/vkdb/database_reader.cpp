/*
 * Opens a database file read-only through a page manager and reads its system files when asked.
 * The system directory is loaded on the first call that needs it. Its entries give the start pages
 * from which sessions() and tables() open the active sessions file and the table list.
 */
#include "tools/vkdb/database_reader.h"

#include "engine/file/active_sessions_file.h"
#include "engine/file/table_list_file.h"

namespace vkdb {

DatabaseReader::DatabaseReader(const std::string& file, const std::string& password)
{
    engine::OpenMode mode;
    mode.readOnly = true;
    pages_.openDatabaseFile(file, engine::Password{password, 0}, mode);
}

DatabaseReader::~DatabaseReader()
{
    pages_.closeDatabaseFile();
}

const engine::SystemDirectory& DatabaseReader::loadedDirectory()
{
    // The directory is read once; later calls reuse directory_ without reading the file again.
    if (!directoryLoaded_) {
        directory_.loadDirectory();
        directoryLoaded_ = true;
    }
    return directory_;
}

std::vector<engine::SystemDirectory::Entry> DatabaseReader::directory()
{
    return loadedDirectory().entries();
}

DatabaseReader::Sessions DatabaseReader::sessions()
{
    engine::ActiveSessionsFile file(pages_);
    // The directory entry for the active sessions file gives its start page, which is also
    // returned in the result.
    const engine::PageNo start = loadedDirectory().findEntry(engine::SystemDirectory::kActiveSessionsFileId);
    file.open(start);
    return Sessions{start, file.slotCount(), file.slotsInUse()};
}

std::vector<engine::TableListRecord> DatabaseReader::tables()
{
    engine::TableListFile list(pages_);
    list.open(loadedDirectory().findEntry(engine::SystemDirectory::kTableListFileId));
    return list.records();
}

} // namespace vkdb
