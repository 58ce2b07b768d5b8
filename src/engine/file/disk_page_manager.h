#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/file/buffer_cipher.h"
#include "engine/file/database_file.h"
#include "engine/file/database_header.h"
#include "engine/file/disk_table_pages_cache_manager.h"
#include "engine/file/page_manager.h"
#include "engine/file/retry.h"

namespace engine {

class DatabaseFreeSpaceManager;

// Password of a database file and the cipher it selects (0..7). An empty text means "not
// encrypted".
struct Password {
    std::string text;
    std::uint8_t cryptoAlgorithm = 0;
};

// How a database file is to be opened; openDatabaseFile answers with what it could do.
struct OpenMode {
    bool multiUser = false;
    bool exclusive = false;
    bool readOnly = false;
};

struct OpenResult {
    OpenMode mode;              // effective: read-only and multi-user may have changed
    bool needsRepair = false;   // last commit interrupted, or a format version below 2.99
};

// File offsets of the areas before the pages, found on open (a new file has these defaults).
struct FileAreas {
    std::int64_t header = 0;
    std::int64_t passwordBlock = 76;
    std::int64_t lockArea = 356;
    std::int64_t objectIdCounter = 376;
    std::int64_t pageBase = 380;
};

// Owner of one open database file: the header image and the areas after it, page I/O (with the
// page cipher for encrypted files), the lock bytes, the object-id counter, the allocation maps
// (freeSpace()) and, inherited from PageManager, the page cache and session page sets.
//
// Lock bytes (all non-blocking; waits are bounded retries of lockRetry(), 4500 × 20 ms unless
// set otherwise):
//   database lock  lock area + 4   header and allocation-map read-modify-write, commits; nests
//   tables lock    lock area + 3   catalogue changes (held by the table layer)
//   counter lock   first byte of the NextObjectID slot
//   page bytes     any page offset (sessions and table locks files)
//
// One manager serves all sessions of a database in one process; callers serialise all calls.
// Between processes the lock bytes are the only coordination.
class DiskPageManager : public PageManager {
public:
    // `cipher` is used for encrypted files only and must outlive the manager; without one,
    // creating or opening an encrypted file fails with 30447.
    explicit DiskPageManager(const BufferCipher* cipher = nullptr,
                             std::size_t cacheCapacity = defaultCacheCapacity());
    // Writes the allocation maps kept back and closes the file if it is open; never throws.
    ~DiskPageManager() override;

    // --- file ------------------------------------------------------------------------------

    // Creates a new file (replacing any file of that name) holding the header, the password
    // block, the lock area and NextObjectID 0 — 380 bytes, no pages yet — and leaves it open for
    // read/write without sharing. Throws 10461 when this manager has a file open, 20237 for a
    // page size not above 40 or 0 pages per extent, the DatabaseFile errors, and 30447 for a
    // password without a usable cipher.
    void createDatabaseFile(const std::string& name, const Password& password,
                            std::uint16_t pagesPerExtent, std::int16_t pageSize);

    // Opens an existing file. A file that has the read-only attribute (then also single-user),
    // or that cannot be opened for writing, is opened read-only. Finds the header (also behind
    // other data) under the database lock. Throws 10462 when a file is open here; 30364 when
    // it cannot be opened (an exclusive open elsewhere included); 20230 "Database is locked";
    // 10464 when no header can be read; 10470 "Invalid file format. Found signature: '%s',
    // expected: '%s'"; 20237 "Invalid database format" for a damaged password block or page
    // geometry; 30439 / 30442 when the areas cannot be read; 30445 "Cannot open database -
    // incorrect password"; 30447 without a cipher. After an error the file stays open
    // (closeDatabaseFile cleans up).
    OpenResult openDatabaseFile(const std::string& name, const Password& password, OpenMode mode);

    // Writes what the allocation maps manager kept back, then closes the file if open, drops
    // that manager and every cached or session page (call freePages() first to be told about
    // uncommitted pages). A failed write is thrown after everything is closed.
    void closeDatabaseFile();

    bool isOpen() const { return file_.isOpen(); }
    // Told by the database object once this process holds every session slot or the file
    // exclusively: no other process can change the file then, so reads may come from a
    // mapping of it, the allocation maps and header counters may wait in memory until the
    // next commit, and the header is not reread. Turning it on cuts pages beyond the page count
    // (left by a process that died in a transaction); turning it off writes what waited; off
    // after closing.
    void setSoleWriter(bool sole);
    bool isSoleWriter() const { return soleWriter_; }
    const std::string& fileName() const { return file_.fileName(); }
    bool isReadOnly() const { return readOnly_; }
    bool isMultiUser() const { return multiUser_; }
    bool isExclusive() const { return exclusive_; }
    bool isEncrypted() const { return header_.isEncrypted(); }
    // Algorithm used when pages are encrypted: the creator's choice, or the file's on open.
    std::uint8_t cryptoAlgorithm() const { return cryptoAlgorithm_; }
    const FileAreas& areas() const { return areas_; }
    DatabaseFile& file() { return file_; }

    // --- header ----------------------------------------------------------------------------

    // The in-memory header image. The allocation maps manager changes its page counters and
    // the commit its state and change count; others read it.
    const DatabaseHeader& header() const { return header_; }
    DatabaseHeader& header() { return header_; }
    // Reloads the image from the file, unless this process alone writes it (the image is then
    // the newest). Throws 10459 when closed, 10464 when it cannot be read.
    void readHeader();
    // Writes the image. Throws 10460 when closed, 10462 when it cannot be written.
    void writeHeader();

    // --- pages -----------------------------------------------------------------------------

    // File offset of page `pageNo`. Throws 10471 "Invalid PageNo = %d" for a negative number.
    std::int64_t pageOffset(PageNo pageNo) const;
    // Writes consecutive pages (at most DatabaseFile::kMaxGatheredBuffers) in one go.
    void writeRun(std::span<Page* const> run);
    // Advances the page's version and returns the bytes to store: the page itself, or on an
    // encrypted file its enciphered copy in slot `slot` of the write scratch (which must hold it).
    std::span<const std::byte> storedForm(Page& page, std::size_t slot);
    // Reads the whole page (decrypting and checking its data on an encrypted file, unless it is
    // a map page). A failed read returns false and leaves the buffer as it was (a page without
    // one gets a fresh one), but version 0x7FFFFFFF. Throws 30446 "Decrypt page error. Check
    // CRC failed. PageNo: %d".
    bool readPage(Page& page) override;
    // Advances the page's version (0x7FFFFFFC is followed by 0) and writes the whole page,
    // encrypting its data area on the way on an encrypted file (not for map pages or pages
    // with encryptOnWrite() false). Throws 10469 when it cannot be written.
    void writePage(Page& page) override;
    // writePage for each, a run of consecutive page numbers in one write.
    void writePages(std::span<Page* const> pages) override;
    // Direct I/O of `buffer.size()` bytes at `offset` inside page `pageNo`, bypassing cache and
    // encryption. Throw 10476 / 10477 "Error - invalid page offset = %d, page size = %d" when
    // the range leaves the page, 10474 / 10475 when the I/O fails.
    void readPagePart(std::span<std::byte> buffer, PageNo pageNo, std::int32_t offset);
    void writePagePart(std::span<const std::byte> buffer, PageNo pageNo, std::int32_t offset);
    // The stored PageVersion of `pageNo`, 0x7FFFFFFF when it cannot be read.
    std::int32_t readPageVersion(PageNo pageNo) override;
    // Stores `version` as the PageVersion of `pageNo`. Throws 20198.
    void writePageVersion(PageNo pageNo, std::int32_t version);

    // --- locks -----------------------------------------------------------------------------

    // The first call takes the database lock byte (false, uncounted, when it is held
    // elsewhere); further calls only count. unlockDatabase releases it when the count is
    // back at 0.
    bool lockDatabase();
    void unlockDatabase();
    // Holds the database lock for a scope, retrying per lockRetry(); throws
    // EngineError(code, "Database is locked") when it cannot be taken.
    class DatabaseLockHold {
    public:
        DatabaseLockHold(DiskPageManager& pages, std::int32_t code);
        ~DatabaseLockHold();
        DatabaseLockHold(const DatabaseLockHold&) = delete;
        DatabaseLockHold& operator=(const DatabaseLockHold&) = delete;

    private:
        DiskPageManager& pages_;
    };
    bool lockTables();
    bool unlockTables();
    // Byte locks at page offset + `offset` of page `pageNo`.
    bool lockPageByte(PageNo pageNo, std::int32_t offset);
    bool unlockPageByte(PageNo pageNo, std::int32_t offset);
    bool isPageByteLocked(PageNo pageNo, std::int32_t offset);
    bool isPageRegionLocked(PageNo pageNo, std::int32_t offset, std::int32_t length);

    // Attempts and pause of every lock wait (tests shorten it).
    const RetryPolicy& lockRetry() const { return lockRetry_; }
    void setLockRetry(const RetryPolicy& policy) { lockRetry_ = policy; }

    // --- object ids and file size ------------------------------------------------------------

    // Next value of the file's object-id counter, stored back; on a read-only file a different
    // value each call (counter + 1 + random 0..9999), nothing stored. Throws 30399 when closed,
    // 30401 "Cannot get NextObjectID. File area is Locked.", 30400 / 30404 on I/O failures.
    std::int32_t getNextObjectID();
    // The stored counter, read without lock or change (for inspection tools).
    std::int32_t storedNextObjectID();

    // TotalPageCount in the image grows by `count` and the file is sized to hold exactly that
    // many pages (new ones zeros); the header is not written.
    void growFile(std::int32_t count);
    // For 0 < count ≤ TotalPageCount: cuts `count` pages off the end and writes the header.
    void shrinkFile(std::int32_t count);
    // Cuts the pages after LastUsedPageNo off. The caller holds the database lock.
    void truncateTailPages();

    // Allocation maps of the open file (created by create/open, gone after close).
    DatabaseFreeSpaceManager& freeSpace();
    // Multi-user page validation state that the table layer keeps up to date.
    DiskTablePagesCacheManager& tablePagesCache() { return tablePagesCache_; }

    // --- PageManager -----------------------------------------------------------------------

    // Rereads the header under the database lock (one try: 20236 "Database is locked").
    std::int32_t getTotalPageCount() override;
    // Multi-user only: true when the page carries the stamp of the session's current table
    // while that table is locked; single-user always true.
    bool isCachedPageValid(SessionId session, const Page& page) override;
    // Multi-user only: stores the current table's stamp in the page for the session.
    void rememberPageValidity(SessionId session, Page& page) override;
    // As PageManager::getPage, refusing map pages first: 30434 "Cannot delete PFS or EAM page.
    // PageNo=%d".
    Page& getPage(SessionId session, PageNo pageNo, bool checkVersion,
                  std::optional<PageType> expectedType) override;
    // As PageManager::deletePage, refusing map pages (30434).
    void deletePage(SessionId session, PageNo pageNo) override;
    // While this process alone writes the file and it is not encrypted, the page in the
    // mapping of the file (refusing map pages with 30434 first).
    std::optional<std::span<const std::byte>> viewStoredPage(PageNo pageNo) override;
    // When the session changed anything: under the database lock (20213 "Database is locked")
    // marks the header "committing" (DatabaseState 1), writes the session's pages and the
    // allocation maps kept back, then counts the change and marks it consistent again. A
    // process dying in between leaves state 1, which the next open reports as needs-repair.
    void commitSession(SessionId session) override;

protected:
    // AllocatePage, then a fresh initialised buffer.
    void assignPageNumber(Page& page) override;
    // Writes version 0x7FFFFFFF into the page, then frees it in the maps.
    void freePageNumber(PageNo pageNo) override;

private:
    void requireGeometry(std::int16_t pageSize, std::uint16_t pagesPerExtent) const;
    void setUpPasswordCheck(PasswordBlock& block);
    void checkPassword(PasswordBlock block) const;
    void cipher(bool encrypt, std::uint8_t algorithm, std::span<std::byte> buffer) const;
    bool encryptsPage(const Page& page) const;

    const BufferCipher* cipher_;
    DatabaseFile file_;
    DatabaseHeader header_;
    FileAreas areas_;
    Password password_;
    std::uint8_t cryptoAlgorithm_ = 0;
    int databaseLockCount_ = 0;
    bool multiUser_ = false;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool soleWriter_ = false;
    RetryPolicy lockRetry_;
    std::unique_ptr<DatabaseFreeSpaceManager> freeSpace_;
    DiskTablePagesCacheManager tablePagesCache_;
    std::vector<std::byte> readScratch_;
    std::vector<std::byte> writeScratch_;
};

} // namespace engine
