#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/file/internal_file_header.h"
#include "engine/file/page_manager.h"
#include "engine/file/page_no.h"
#include "engine/file/page_type.h"
#include "engine/file/session_id.h"

namespace engine {

// A byte string kept in a chain of pages of one page type and reached through the page cache
// under a session, so that its changes stay private to that session until it commits. It is
// always read and written whole; the stored bytes may be compressed (the header's CompAlg).
// Used for the file-system directory, the table list and each table's metadata and
// MostUpdated files.
//
// The object only remembers the start page (none while closed) and pins no page between calls.
// Every call on a closed file throws EngineError(30389, "Cannot perform this operation (%s) on
// closed internal file") naming "SetSize", "GetSize", "ReadFile" or "WriteFile". Page errors of
// the cache (a page of another type: 20153, a page pinned by another session: 20090) pass
// through.
class InternalDBTransactedAccessFile {
public:
    InternalDBTransactedAccessFile(PageManager& pages, PageType pageType);

    bool isOpen() const { return !startPage_.isNone(); }
    PageNo startPage() const { return startPage_; }
    PageType pageType() const { return pageType_; }

    // Adds the start page for `session` with an empty file header and opens the file on it.
    // Throws 30383 "Cannot create Internal file. File already exists. StartPageNo=%d" when open.
    void createInternalFile(SessionId session);
    // Opens the file that starts at `startPage`; kNoPage leaves the object as it is.
    void openInternalFile(PageNo startPage);
    // Forgets the start page; nothing is written.
    void close() { startPage_ = kNoPage; }
    // Deletes every page of the chain for `session` (they are freed when it commits) and closes
    // the file. Each page is visited once, even in a damaged chain that loops.
    void deleteInternalFile(SessionId session);

    struct Size {
        std::int32_t fileSize = 0;           // bytes stored in the chain
        std::int32_t uncompressedSize = 0;   // bytes the file holds
        std::uint8_t compAlg = 0;
        bool startPageReadFromDisk = false;  // the start page was just read from the file
    };
    // The file header, read from the start page (revalidated when `checkVersion`).
    Size getSize(SessionId session, bool checkVersion);
    // The number of bytes the file holds (its UncompressedSize).
    std::int32_t getUncompressedSize(SessionId session, bool checkVersion);

    // Fills `buffer` with the first buffer.size() bytes of the file, decompressing the stored
    // bytes when they are compressed. Throws 30387 "Cannot Read internal file. FileSize=%d.
    // ReadSize=%d" when the file holds fewer bytes; 30388 "Cannot Read % bytes from internal
    // file. FileSize=%d. ReadSize=%d, Count=%d" when the chain ends (or loops) before the stored
    // size; 20189 "Table file decompression error. Possible table corruption" when the stored
    // bytes do not decompress to enough bytes.
    void readFile(SessionId session, std::span<std::byte> buffer, bool checkVersion);
    // The whole content (UncompressedSize bytes); the errors of readFile.
    std::vector<std::byte> readAll(SessionId session, bool checkVersion);

    // Replaces the content with `data`, compressed with `compAlg` at `compMode` unless compAlg
    // is 0 (empty content is always stored uncompressed). The chain grows or shrinks to fit:
    // pages are added or deleted for `session`. Throws 20187 "Table file compression error"
    // when compression fails; then nothing has changed.
    void writeFile(SessionId session, std::span<const std::byte> data, std::uint8_t compMode,
                   std::uint8_t compAlg);

    // Makes the chain fit `storedSize` bytes (adding or deleting pages for `session`) and
    // records storedSize, `compAlg` and `uncompressedSize` in the file header. The content
    // bytes are left to the caller.
    void setSize(SessionId session, std::int32_t storedSize, std::uint8_t compAlg,
                 std::int32_t uncompressedSize);

private:
    void requireOpen(const char* operation) const;
    // The first `count` bytes of the content (all of it without `count`), decompressed when
    // stored compressed; the errors of readFile.
    std::vector<std::byte> content(SessionId session, bool checkVersion,
                                   std::optional<std::int32_t> count);
    // `count` bytes as stored: the chain from data offset 10 of the start page.
    std::vector<std::byte> readStored(SessionId session, bool checkVersion, std::int32_t count,
                                      std::int32_t reportedSize);
    // Walks `steps` pages along the chain from the start page; stops early at the chain's end.
    PageNo walk(SessionId session, std::int32_t steps, std::int32_t& taken);
    // Deletes, for `session`, the chain that starts at `first`, each page once.
    void deleteChain(SessionId session, PageNo first);

    PageManager& pages_;
    PageType pageType_;
    PageNo startPage_ = kNoPage;
};

} // namespace engine
