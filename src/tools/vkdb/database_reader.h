#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file/cached_buffer_cipher.h"
#include "engine/file/disk_page_manager.h"
#include "engine/file/system_directory.h"
#include "engine/file/table_list_record.h"

namespace vkdb {

// A database file opened read-only for inspection: its header, pages and system files are read;
// nothing is written and no session slot is taken, so it can look at a file others are using.
// An encrypted file needs its password (the engine's errors otherwise).
class DatabaseReader {
public:
    DatabaseReader(const std::string& file, const std::string& password);
    ~DatabaseReader();
    DatabaseReader(const DatabaseReader&) = delete;
    DatabaseReader& operator=(const DatabaseReader&) = delete;

    engine::DiskPageManager& pages() { return pages_; }

    // The entries of the system directory (page 2).
    std::vector<engine::SystemDirectory::Entry> directory();

    struct Sessions {
        engine::PageNo startPage;
        std::int32_t slots = 0;
        std::int32_t inUse = 0;   // slots whose byte somebody holds now
    };
    // The active sessions file named by the directory.
    Sessions sessions();

    // The table list named by the directory, in catalogue order.
    std::vector<engine::TableListRecord> tables();

private:
    engine::CachedBufferCipher cipher_;
    engine::DiskPageManager pages_{&cipher_};
    engine::SystemDirectory directory_{pages_};
    bool directoryLoaded_ = false;

    const engine::SystemDirectory& loadedDirectory();
};

} // namespace vkdb
