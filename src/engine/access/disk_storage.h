#pragma once

#include <string>

#include "engine/access/table_storage.h"
#include "engine/storage/disk_table_locks.h"

namespace engine {

// Database files on disk: the engine's own single-file format. Each open database is one
// database object of the disk engine with one session of this process (single-user unless
// the settings ask for multi-user).
class DiskStorageProvider : public StorageProvider {
public:
    // `waits`: how long table operations of multi-user databases wait for their locks.
    explicit DiskStorageProvider(const TableLockWaits& waits = {}) : waits_(waits) {}

    bool fileExists(const std::string& fileName) override;
    std::unique_ptr<DatabaseStorage> open(const DatabaseFileSettings& s) override;
    void create(const DatabaseFileSettings& s) override;
    void remove(const std::string& fileName) override;
    void rename(const std::string& from, const std::string& to) override;

private:
    TableLockWaits waits_;
};

} // namespace engine
