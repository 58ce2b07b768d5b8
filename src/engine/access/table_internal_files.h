#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/file/disk_database_data.h"
#include "engine/file/internal_db_transacted_access_file.h"
#include "engine/storage/disk_table_data.h"
#include "engine/storage/session_page_store.h"

namespace engine {

// A table's metadata and MostUpdated files and its pages, for the sessions of this process.
// Metadata is written compressed (zlib, level 1); changes become durable with the session's
// commit of the database object.
class TableInternalFiles : public TableFiles {
public:
    // Opens the files at their start pages (kNoPage: not yet; see create()).
    TableInternalFiles(DiskDatabaseData& db, PageNo metadata, PageNo mostUpdated);

    // Creates both files for a new table in the system session.
    void create();
    // Deletes both files in the system session.
    void deleteAll();
    PageNo metadataStart() const { return metadata_.startPage(); }
    PageNo mostUpdatedStart() const { return mostUpdated_.startPage(); }

    // The stored definitions and header, as `session` sees them (its uncommitted changes
    // included); pages are checked against the file.
    TableMetadata loadMetadata(std::int32_t session);
    TableHeader loadHeader(std::int32_t session);

    PageStore& pages(std::int32_t session) override;
    void saveHeader(std::int32_t session, const TableHeader& header) override;
    void saveMetadata(std::int32_t session, const TableMetadata& meta) override;
    void commit(std::int32_t session) override;
    void rollback(std::int32_t session) override;

private:
    DiskDatabaseData& db_;
    InternalDBTransactedAccessFile metadata_;
    InternalDBTransactedAccessFile mostUpdated_;
    std::map<std::int32_t, std::unique_ptr<SessionPageStore>> stores_;
    std::vector<std::byte> headerImage_;   // the last header written, its room reused
};

} // namespace engine
