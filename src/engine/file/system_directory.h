#pragma once

#include <cstdint>
#include <vector>

#include "engine/file/internal_db_transacted_access_file.h"
#include "engine/file/page_manager.h"
#include "engine/file/page_no.h"

namespace engine {

// The root of a database's system files: a transacted internal file at page 2 that maps file
// ids to start pages — an array of 5-byte entries {uint8 file id, int32 start page}, no count.
// All reads and writes go through SystemSessionId.
class SystemDirectory {
public:
    static constexpr PageNo kStartPage{2};
    static constexpr std::uint8_t kTableListFileId = 1;
    static constexpr std::uint8_t kActiveSessionsFileId = 2;
    static constexpr std::size_t kEntrySize = 5;

    struct Entry {
        std::uint8_t fileId;
        PageNo startPage;
    };

    explicit SystemDirectory(PageManager& pages);

    // Creates the directory file of a new database, with no entries. Throws 30392 "Error
    // Creating SystemDirectory. SystemDirectoryPageNo=%d. Real PageNo=%d." when its first page
    // is not page 2 (the database is not new).
    void createDirectory();
    // Opens the directory at page 2 and reads all entries (with version check). Throws the
    // errors of the internal file (a page 2 of another type: 20153).
    void loadDirectory();
    // Appends an entry in memory; saveDirectory stores it.
    void addEntry(std::uint8_t fileId, PageNo startPage);
    // Writes all entries for SystemSessionId; they reach the file when it commits.
    void saveDirectory();
    // Start page of the first entry with `fileId`, kNoPage when none.
    PageNo findEntry(std::uint8_t fileId) const;

    const std::vector<Entry>& entries() const { return entries_; }

private:
    InternalDBTransactedAccessFile file_;
    std::vector<Entry> entries_;
};

} // namespace engine
