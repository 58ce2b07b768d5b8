#pragma once

#include "engine/storage/disk_record_manager.h"
#include "engine/storage/record_source.h"

namespace engine {

// The table's records as a record index reads them: the record manager's current-record read
// in one session's pages. Both references must outlive the source.
class RecordManagerSource final : public RecordSource {
public:
    RecordManagerSource(DiskRecordManager& records, PageStore& pages)
        : records_(records), pages_(pages)
    {
    }

    // False when no record is at `row` or its page is not one of the table's record pages.
    bool readRecord(RowId row, std::span<std::byte> record) override
    {
        NavigationRequest q{.mode = NavigationRequest::Mode::Current, .rowId = row, .record = record};
        return records_.get(pages_, q) == NavigationRequest::Result::Found;
    }

private:
    DiskRecordManager& records_;
    PageStore& pages_;
};

} // namespace engine
