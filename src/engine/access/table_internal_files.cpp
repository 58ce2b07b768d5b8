/*
 * Implements the table's file interface over two transacted internal files of the database, one
 * for the metadata and one for the MostUpdated header, plus one page store per session. The
 * constructor opens files that already have a start page and leaves the rest to create(). Loads
 * decode a whole file as the given session sees it, and saves encode and rewrite a whole file.
 * Saved changes become durable only when commit() passes the session to the database object, and
 * rollback() drops them there.
 */
#include "engine/access/table_internal_files.h"

namespace engine {

namespace {

constexpr std::uint8_t kMetadataCompression = 1;   // zlib
constexpr std::uint8_t kMetadataLevel = 1;

} // namespace

TableInternalFiles::TableInternalFiles(DiskDatabaseData& db, PageNo metadata, PageNo mostUpdated)
    : db_(db), metadata_(db.pageManager(), PageType::TableMetaData),
      mostUpdated_(db.pageManager(), PageType::TableMostUpdated)
{
    // A none page means the table is new, so that file is left unopened until create() makes it.
    if (!metadata.isNone())
        metadata_.openInternalFile(metadata);
    if (!mostUpdated.isNone())
        mostUpdated_.openInternalFile(mostUpdated);
}

void TableInternalFiles::create()
{
    metadata_.createInternalFile(kSystemSessionId);
    mostUpdated_.createInternalFile(kSystemSessionId);
}

void TableInternalFiles::deleteAll()
{
    metadata_.deleteInternalFile(kSystemSessionId);
    mostUpdated_.deleteInternalFile(kSystemSessionId);
}

TableMetadata TableInternalFiles::loadMetadata(std::int32_t session)
{
    return TableMetadata::decode(metadata_.readAll(SessionId(session), true));
}

TableHeader TableInternalFiles::loadHeader(std::int32_t session)
{
    return TableHeader::decode(mostUpdated_.readAll(SessionId(session), true));
}

PageStore& TableInternalFiles::pages(std::int32_t session)
{
    // operator[] inserts an empty pointer the first time a session id is seen, so that call builds
    // the store. Later calls for the same id return the same store.
    auto& store = stores_[session];
    if (!store)
        store = std::make_unique<SessionPageStore>(db_.pageManager(), SessionId(session));
    return *store;
}

void TableInternalFiles::saveHeader(std::int32_t session, const TableHeader& header)
{
    // Rewritten after every record change: the image keeps its room from one write to the next.
    headerImage_ = header.encode(std::move(headerImage_));
    // Passes zero for the level and compression arguments, unlike saveMetadata.
    mostUpdated_.writeFile(SessionId(session), headerImage_, 0, 0);
}

void TableInternalFiles::saveMetadata(std::int32_t session, const TableMetadata& meta)
{
    const auto bytes = meta.encode();
    metadata_.writeFile(SessionId(session), bytes, kMetadataLevel, kMetadataCompression);
}

void TableInternalFiles::commit(std::int32_t session)
{
    db_.commit(SessionId(session), false);
}

void TableInternalFiles::rollback(std::int32_t session)
{
    db_.rollback(SessionId(session));
}

} // namespace engine
