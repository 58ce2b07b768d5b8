#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/access/table_storage.h"

namespace engine {

class MemoryDatabaseData;

// Database files kept in memory: in-memory databases, and a stand-in for the disk in tests of
// the table objects. Files live as long as the provider.
class MemoryStorageProvider : public StorageProvider {
public:
    bool fileExists(const std::string& fileName) override;
    std::unique_ptr<DatabaseStorage> open(const DatabaseFileSettings& s) override;
    void create(const DatabaseFileSettings& s) override;
    void remove(const std::string& fileName) override;
    void rename(const std::string& from, const std::string& to) override;

    // Makes the file report that it was not closed correctly (as after a crash).
    void markNotClosedCorrectly(const std::string& fileName);

private:
    std::map<std::string, std::shared_ptr<MemoryDatabaseData>> files_;
};

} // namespace engine
