/*
 * Checks one table's stored structures and returns each problem found as a line of text, instead
 * of stopping at the first one. run builds the record layout and record manager from the metadata,
 * then checks, in order, the record page index, each index's tree, and every record in physical
 * order. For each record it reads the BLOB fields in full and looks up the record's entry in each
 * index. It then compares the header's RecordCount with the records found and walks each index in
 * key order for dangling entries, uniqueness and entry count. A failure in one part is noted and
 * the check moves on; an index whose tree or lookups fail is marked unusable and skipped
 * afterwards.
 */
#include "engine/storage/table_checker.h"

#include <memory>
#include <utility>

#include "engine/core/engine_error.h"
#include "engine/storage/blob_field_stream.h"
#include "engine/storage/btree_record_index.h"
#include "engine/storage/disk_blob_manager.h"
#include "engine/storage/disk_record_manager.h"
#include "engine/storage/record_layout.h"
#include "engine/storage/record_manager_source.h"

namespace engine {

namespace {

std::string rowText(RowId row)
{
    return "page " + std::to_string(row.pageNo) + " slot " + std::to_string(row.slot);
}

std::string entryText(const KeyPath& path)
{
    // Names an entry by its position in the leaf page that the path ends at.
    return "entry " + std::to_string(path.leaf().entry) + " of page " + std::to_string(path.leaf().pageNo);
}

// One index under check; `usable` turns false once its tree proved unsound, so that it is not
// followed any further.
struct IndexUnderCheck {
    std::unique_ptr<BTreeRecordIndex> index;
    std::string name;
    bool usable = true;
};

} // namespace

TableChecker::TableChecker(PageStore& pages, TableMetadata meta, const TableHeader& header, std::int32_t tableId)
    : pages_(pages), meta_(std::move(meta)), header_(header), tableId_(tableId)
{
}

std::vector<std::string> TableChecker::run()
{
    std::vector<std::string> problems;
    const auto note = [&problems](std::string text) { problems.push_back(std::move(text)); };
    // Reset so that a second run on the same checker counts from zero.
    recordsFound_ = 0;

    std::unique_ptr<RecordLayout> layout;
    std::unique_ptr<DiskRecordManager> records;
    try {
        layout = std::make_unique<RecordLayout>(meta_.fields);
        records = std::make_unique<DiskRecordManager>(*layout, pages_.pageDataSize(), tableId_,
                                                      meta_.recordPageIndexRoot);
    } catch (const EngineError& e) {
        note(std::string("definitions: ") + e.what());
        return problems;
    }
    records->setCounters(header_.recordCount, header_.updateCount);
    DiskBlobManager blobs(meta_.fields, *layout, meta_.blobPageIndexRoot);
    RecordManagerSource source(*records, pages_);

    try {
        records->verifyPageIndex(pages_);
    } catch (const EngineError& e) {
        note(std::string("record page index: ") + e.what());
    }

    // Trees first, so that an unsound one is not searched for every record.
    std::vector<IndexUnderCheck> indexes;
    for (std::size_t i = 0; i < meta_.indexes.size(); ++i) {
        IndexUnderCheck& c = indexes.emplace_back();
        c.name = meta_.indexes[i].name;
        try {
            c.index = std::make_unique<BTreeRecordIndex>(pages_, meta_.fields, meta_.indexes[i], &source);
            c.index->verify();
        } catch (const EngineError& e) {
            note("index '" + c.name + "': " + e.what());
            c.usable = false;
        }
    }

    // No sound table has more records than its file has slots: a walk beyond that is a loop.
    const std::int64_t limit = static_cast<std::int64_t>(pages_.totalPageCount()) * records->recordsPerPage();
    std::vector<std::byte> record(static_cast<std::size_t>(layout->memoryRecordSize()));
    // Next, starting from bof, reads the first record on the first call. Each Found result fills
    // `record` and sets walk.rowId, which the messages below use.
    NavigationRequest walk{.mode = NavigationRequest::Mode::Next, .record = record, .bof = true};
    try {
        while (records->get(pages_, walk) == NavigationRequest::Result::Found) {
            if (++recordsFound_ > limit) {
                note("records: the walk in physical order does not end (more than " + std::to_string(limit) +
                     " records)");
                break;
            }
            const std::string where = "record at " + rowText(walk.rowId);
            for (std::int32_t f = 0; f < layout->fieldCount(); ++f) {
                if (!layout->isBlobField(f))
                    continue;
                try {
                    auto stream = blobs.openStream(pages_, record, f);
                    // The buffer is sized from the stream's reported size, and reads repeat until
                    // it is full or a read returns 0, so a short stream shows up as fewer bytes
                    // than its size.
                    std::vector<std::byte> bytes(static_cast<std::size_t>(stream->size()));
                    stream->seek(0);
                    std::size_t done = 0;
                    while (done < bytes.size()) {
                        const std::size_t n = stream->read(std::span(bytes).subspan(done));
                        if (n == 0)
                            break;
                        done += n;
                    }
                    if (done != bytes.size())
                        note(where + ", field '" + meta_.fields[static_cast<std::size_t>(f)].name + "': " +
                             std::to_string(done) + " of " + std::to_string(bytes.size()) + " bytes readable");
                } catch (const EngineError& e) {
                    note(where + ", field '" + meta_.fields[static_cast<std::size_t>(f)].name + "': " + e.what());
                }
            }
            // Called once per record, after all its BLOB fields are read and before the buffer is
            // reused for the next record.
            blobs.releaseRecord(record, true);
            for (IndexUnderCheck& c : indexes) {
                if (!c.usable)
                    continue;
                try {
                    // The lookup uses both the record's contents and its RowId.
                    if (!c.index->findEntry(record, walk.rowId))
                        note(where + " has no entry in index '" + c.name + "'");
                } catch (const EngineError& e) {
                    note("index '" + c.name + "', looking for the " + where + ": " + e.what());
                    c.usable = false;
                }
            }
        }
    } catch (const EngineError& e) {
        note("records, after " + std::to_string(recordsFound_) + " in physical order: " + e.what());
    }
    // This is compared even when the walk stopped early, so a broken walk also shows up as a count
    // mismatch.
    if (recordsFound_ != header_.recordCount)
        note("RecordCount is " + std::to_string(header_.recordCount) + ", but " + std::to_string(recordsFound_) +
             " records were found");

    // `previous` holds the last readable record in index order. Swapping the two buffers avoids a
    // copy, because `record` is refilled by the next read anyway.
    std::vector<std::byte> previous(record.size());
    for (IndexUnderCheck& c : indexes) {
        if (!c.usable)
            continue;
        const bool unique = c.index->definition().unique || c.index->definition().primary;
        const int columns = static_cast<int>(c.index->definition().columns.size());
        std::int64_t entries = 0;
        RowId previousRow;   // pageNo -1: no readable record before this entry
        try {
            for (auto path = c.index->first(); path; ) {
                if (++entries > limit) {
                    note("index '" + c.name + "': the walk of its entries does not end");
                    break;
                }
                const RowId row = c.index->rowIdAt(*path);
                if (!source.readRecord(row, record)) {
                    note("index '" + c.name + "': " + entryText(*path) + " points to " + rowText(row) +
                         ", where no record is");
                    // A dangling entry breaks the chain, so the next readable record is not
                    // compared with a record before the gap.
                    previousRow = RowId{};
                } else {
                    // Entries come in key order, so equal keys in a unique index sit next to each
                    // other, and comparing neighbours over all key columns finds every duplicate
                    // pair.
                    if (unique && previousRow.pageNo >= 0 && c.index->compareFullKeys(previous, record, columns) == 0)
                        note("index '" + c.name + "' is unique, but the records at " + rowText(previousRow) +
                             " and " + rowText(row) + " have the same key (" + entryText(*path) + ")");
                    std::swap(previous, record);
                    previousRow = row;
                }
                // next returns false after the last entry, which ends the walk normally.
                if (!c.index->next(*path))
                    break;
            }
        } catch (const EngineError& e) {
            note("index '" + c.name + "', entry " + std::to_string(entries) + " in index order: " + e.what());
            // After a failure the entry count is incomplete, so the count comparison below is
            // skipped for this index.
            continue;
        }
        // For example, 10 records and 9 entries means one record lacks an entry, which the
        // physical walk above also reports for that record.
        if (entries != recordsFound_)
            note("index '" + c.name + "' holds " + std::to_string(entries) + " entries for " +
                 std::to_string(recordsFound_) + " records");
    }
    return problems;
}

} // namespace engine
