/*
 * Keeps one database file open and turns PageManager's page requests into file I/O. Create or open
 * fixes the offsets of the header, password block, lock area, object-id counter and page base in
 * areas_, and every page offset is computed from pageBase and the page size. Pages pass through
 * readPage and writeRun/storedForm, which decipher and encipher the data area with a CRC check
 * when the header says the file is encrypted, except for allocation-map pages. The header image
 * header_ is shared with the allocation maps manager created on open. It is reread under the
 * database lock unless this process is the sole writer; in that case map changes and counters wait
 * in memory until a commit or close writes them.
 */
#include "engine/file/disk_page_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <exception>

#include "engine/core/byte_order.h"
#include "engine/core/crc32.h"
#include "engine/core/engine_error.h"
#include "engine/file/database_free_space_manager.h"

namespace engine {

namespace {

// Files whose header version is below this are reported by openDatabaseFile as needing repair,
// just like an interrupted commit.
constexpr double kOldestCurrentFormat = 2.99;

// Any stat failure, not only a missing file, reads as absent.
bool fileExists(const std::string& name)
{
    struct stat st{};
    return ::stat(name.c_str(), &st) == 0;
}

} // namespace

DiskPageManager::DiskPageManager(const BufferCipher* cipher, std::size_t cacheCapacity)
    : PageManager(cacheCapacity), cipher_(cipher)
{
    // Starts from an unencrypted image built from the default header's own geometry, so header()
    // and isEncrypted() give defined answers before any file is opened.
    header_ = DatabaseHeader::fresh(header_.pageSize, header_.pagesPerExtent, false);
}

DiskPageManager::~DiskPageManager()
{
    // Kept allocation-map changes can only go to a file that is still open; a failure is swallowed
    // because the destructor must not throw.
    if (freeSpace_ && file_.isOpen()) {
        try {
            freeSpace_->writeKeptChanges();
        } catch (const EngineError&) {
            // Nothing to report to from here; the allocation maps keep their last written state.
        }
    }
    // The maps manager is dropped after its last write and before the page cache is emptied.
    freeSpace_.reset();
    discardAllPages();
}

// --- file ------------------------------------------------------------------------------------

void DiskPageManager::requireGeometry(std::int16_t pageSize, std::uint16_t pagesPerExtent) const
{
    // Smaller pages have no data area, and the allocation maps divide by both values.
    if (pageSize <= static_cast<std::int16_t>(PageHeader::kSize) || pagesPerExtent == 0)
        throw EngineError(20237, "Invalid database format");
}

void DiskPageManager::cipher(bool encrypt, std::uint8_t algorithm,
                             std::span<std::byte> buffer) const
{
    // A missing cipher and a cipher that reports failure both end in 30447, so callers need no
    // null check.
    const bool done = cipher_ && (encrypt ? cipher_->encryptBuffer(algorithm, password_.text, buffer)
                                          : cipher_->decryptBuffer(algorithm, password_.text, buffer));
    if (!done)
        throw EngineError(30447, "Encryption algorithm %d is not available", algorithm);
}

// Fills the check data with random bytes, stores their CRC in plain form, then enciphers only the
// check data; checkPassword reverses this on open.
void DiskPageManager::setUpPasswordCheck(PasswordBlock& block)
{
    block.cryptoAlgorithm = cryptoAlgorithm_;
    for (std::byte& b : block.checkData)
        b = static_cast<std::byte>(randomInRange(0, 254));
    block.checkCrc = calcCrc32(block.checkData);
    cipher(true, cryptoAlgorithm_, block.checkData);
}

// Takes the block by value because it deciphers the check data in place; the password is right
// only when the deciphered bytes give the stored CRC.
void DiskPageManager::checkPassword(PasswordBlock block) const
{
    // An encrypted file always has a password: an empty one is wrong without asking the cipher.
    if (password_.text.empty())
        throw EngineError(30445, "Cannot open database - incorrect password");
    cipher(false, block.cryptoAlgorithm, block.checkData);
    if (calcCrc32(block.checkData) != block.checkCrc)
        throw EngineError(30445, "Cannot open database - incorrect password");
}

void DiskPageManager::createDatabaseFile(const std::string& name, const Password& password,
                                         std::uint16_t pagesPerExtent, std::int16_t pageSize)
{
    // Geometry is checked and all state is reset before the file is created, so a bad page size
    // fails without touching the disk.
    if (file_.isOpen())
        throw EngineError(10461, "Error - database file %s is in use.", file_.fileName());
    requireGeometry(pageSize, pagesPerExtent);
    discardAllPages();
    setPageSize(pageSize);
    password_ = password;
    cryptoAlgorithm_ = password.cryptoAlgorithm;
    areas_ = FileAreas{};
    databaseLockCount_ = 0;
    readOnly_ = false;
    multiUser_ = false;
    exclusive_ = true;   // created without sharing
    file_.createFile(name);

    // Encryption follows from a non-empty password text; an unencrypted file still gets a password
    // block, written with its default contents.
    header_ = DatabaseHeader::fresh(pageSize, pagesPerExtent, !password.text.empty());
    PasswordBlock block;
    if (header_.isEncrypted())
        setUpPasswordCheck(block);

    // The areas are written at the default FileAreas offsets, which openDatabaseFile later
    // rebuilds from stored sizes; the counter starts at 0, so the first getNextObjectID returns 1.
    std::array<std::byte, DatabaseHeader::kSize> headerBytes{};
    header_.write(headerBytes);
    file_.writeBuffer(headerBytes, areas_.header, 10462);
    std::array<std::byte, PasswordBlock::kSize> blockBytes{};
    block.write(blockBytes);
    file_.writeBuffer(blockBytes, areas_.passwordBlock, 30438);
    std::array<std::byte, LockArea::kSize> lockBytes{};
    LockArea{}.write(lockBytes);
    file_.writeBuffer(lockBytes, areas_.lockArea, 30444);
    std::array<std::byte, 4> counter{};
    file_.writeBuffer(counter, areas_.objectIdCounter, 30404);

    // Created last, once the header and areas exist on disk.
    freeSpace_ = std::make_unique<DatabaseFreeSpaceManager>(*this);
}

OpenResult DiskPageManager::openDatabaseFile(const std::string& name, const Password& password,
                                             OpenMode mode)
{
    if (file_.isOpen())
        throw EngineError(10462, "Error - database file %s is in use.", file_.fileName());
    discardAllPages();
    freeSpace_.reset();
    password_ = password;
    cryptoAlgorithm_ = password.cryptoAlgorithm;
    areas_ = FileAreas{};
    databaseLockCount_ = 0;

    // The requested mode is downgraded instead of failing. A read-only attribute forces read-only
    // and single-user, and a file that cannot be opened for writing forces read-only. The adjusted
    // mode is what the caller gets back in OpenResult.
    if (!mode.readOnly && fileExists(name)) {
        if (DatabaseFile::hasReadOnlyAttribute(name)) {
            mode.readOnly = true;
            mode.multiUser = false;
        } else if (!DatabaseFile::canOpenForWriting(name, !mode.multiUser)) {
            mode.readOnly = true;
        }
    }
    if (mode.readOnly) {
        file_.openFile(name, AccessMode::Read, ShareMode::ReadWrite);
    } else if (mode.exclusive) {
        file_.openFile(name, AccessMode::ReadWrite, ShareMode::None);
        mode.multiUser = false;
    } else {
        file_.openFile(name, AccessMode::ReadWrite, ShareMode::ReadWrite);
    }
    readOnly_ = mode.readOnly;
    multiUser_ = mode.multiUser;
    exclusive_ = mode.exclusive;

    OpenResult result;
    {
        // The header is located and read under the database lock, so another process is not
        // halfway through writing it; the lock is released at the end of this block, before any
        // validation.
        DatabaseLockHold hold(*this, 20230);
        areas_.header = file_.findHeader();
        readHeader();
        // Needs repair when the state was left at committing or the format version is older than
        // kOldestCurrentFormat.
        result.needsRepair = header_.databaseState != kDatabaseConsistent ||
                             header_.version < kOldestCurrentFormat;
    }
    // Checked after the lock is released; a throw here leaves the file open for closeDatabaseFile
    // to close.
    if (!header_.hasSignature())
        throw EngineError(10470, "Invalid file format. Found signature: '%s', expected: '%s'",
                          header_.signatureText(), kDatabaseSignature);
    requireGeometry(header_.pageSize, header_.pagesPerExtent);
    setPageSize(header_.pageSize);

    // The areas are chained from stored sizes: the header size places the password block, its
    // fixed size places the lock area, and the lock area's first two bytes (little-endian) give
    // its length. For example, a lock area at 356 whose length reads 20 puts the counter at 376
    // and the first page at 380.
    areas_.passwordBlock = areas_.header + header_.headerSize;
    areas_.lockArea = areas_.passwordBlock + static_cast<std::int64_t>(PasswordBlock::kSize);
    std::array<std::byte, PasswordBlock::kSize> blockBytes{};
    file_.readBufferChecked(blockBytes, areas_.passwordBlock, 30439);
    const PasswordBlock block = PasswordBlock::read(blockBytes);
    // On an encrypted file the algorithm recorded in the block replaces the one passed in with the
    // password, and later page writes use it.
    if (header_.isEncrypted()) {
        cryptoAlgorithm_ = block.cryptoAlgorithm;
        checkPassword(block);
    }
    // The stored block size must equal the fixed size used to place the lock area, or the offsets
    // computed above would be wrong.
    if (areas_.passwordBlock + block.blockSize != areas_.lockArea)
        throw EngineError(20237, "Invalid database format");

    std::array<std::byte, 2> lockAreaSize{};
    file_.readBufferChecked(lockAreaSize, areas_.lockArea, 30442);
    areas_.objectIdCounter = areas_.lockArea + readLe<std::int16_t>(lockAreaSize, 0);
    areas_.pageBase = areas_.objectIdCounter + 4;

    freeSpace_ = std::make_unique<DatabaseFreeSpaceManager>(*this);
    result.mode = mode;
    return result;
}

void DiskPageManager::setSoleWriter(bool sole)
{
    // Leaving sole-writer mode first writes what was kept in memory, while the flag still says
    // sole.
    if (soleWriter_ && !sole && freeSpace_)
        freeSpace_->writeKeptChanges();
    // Nobody else can be growing the file now: pages beyond the count were written early by a
    // process that died in its transaction.
    if (!soleWriter_ && sole && !readOnly_ && file_.getSize() > pageOffset(PageNo(header_.totalPageCount)))
        file_.setSize(pageOffset(PageNo(header_.totalPageCount)));
    // Mapped reads are on exactly while this process is sole writer; viewStoredPage relies on
    // that.
    soleWriter_ = sole;
    file_.setMappedReads(sole);
}

void DiskPageManager::closeDatabaseFile()
{
    // A failed map write is held back so that the file still gets closed and the caches emptied;
    // it is rethrown only at the very end.
    std::exception_ptr unwritten;
    if (freeSpace_ && file_.isOpen()) {
        try {
            freeSpace_->writeKeptChanges();
        } catch (const EngineError&) {
            unwritten = std::current_exception();
        }
    }
    soleWriter_ = false;
    freeSpace_.reset();
    discardAllPages();
    databaseLockCount_ = 0;
    if (file_.isOpen())
        file_.closeFile();
    if (unwritten)
        std::rethrow_exception(unwritten);
}

// Doubles as the open check: every page operation going through it throws 10459 on a closed
// manager.
DatabaseFreeSpaceManager& DiskPageManager::freeSpace()
{
    if (!freeSpace_)
        throw EngineError(10459, "Error - database file is not opened.");
    return *freeSpace_;
}

// --- header ----------------------------------------------------------------------------------

void DiskPageManager::readHeader()
{
    if (!file_.isOpen())
        throw EngineError(10459, "Error - database file is not opened.");
    // A sole writer's image is newer than the file, so rereading would lose counters kept in
    // memory.
    if (soleWriter_)
        return;
    // Cleared first, so a read that throws leaves a blank image rather than the previous one.
    header_ = DatabaseHeader{};
    std::array<std::byte, DatabaseHeader::kSize> bytes{};
    file_.readBufferChecked(bytes, areas_.header, 10464);
    header_ = DatabaseHeader::read(bytes);
}

void DiskPageManager::writeHeader()
{
    if (!file_.isOpen())
        throw EngineError(10460, "Error - database file is not opened.");
    std::array<std::byte, DatabaseHeader::kSize> bytes{};
    header_.write(bytes);
    file_.writeBuffer(bytes, areas_.header, 10462);
}

// --- pages -----------------------------------------------------------------------------------

std::int64_t DiskPageManager::pageOffset(PageNo pageNo) const
{
    // Example: with pageBase 380 and a page size of 4096, page 2 starts at 380 + 2 × 4096 = 8572.
    // The 64-bit multiply keeps large page numbers from overflowing.
    if (pageNo.value() < 0)
        throw EngineError(10471, "Invalid PageNo = %d", pageNo.value());
    return areas_.pageBase + static_cast<std::int64_t>(pageNo.value()) * pageSize();
}

bool DiskPageManager::encryptsPage(const Page& page) const
{
    // Map pages are stored plain on every file. This dereferences freeSpace_, so it is only valid
    // while a file is open.
    return isEncrypted() && !freeSpace_->isMapPage(page.pageNo());
}

bool DiskPageManager::readPage(Page& page)
{
    const std::int64_t offset = pageOffset(page.pageNo());
    const auto size = static_cast<std::size_t>(pageSize());
    page.setReadFromDisk(true);
    bool ok = false;
    if (page.hasBuffer()) {
        // Read aside, so that a failed read leaves the buffer as it was.
        readScratch_.resize(size);
        ok = file_.readBuffer(readScratch_, offset);
        if (ok)
            std::copy(readScratch_.begin(), readScratch_.end(), page.bytes().begin());
    } else {
        // A spare buffer from the cache is reused when it is large enough; otherwise a new one is
        // allocated.
        std::vector<std::byte> spare = takeSpareBuffer();
        if (spare.size() >= size)
            page.adoptBuffer(std::move(spare), size);
        else
            page.allocateAndInitialise(size);
        ok = file_.readBuffer(page.bytes(), offset);
        // A failed read may have left partial data in the page's own buffer, so that buffer is
        // replaced by a freshly initialised one.
        if (!ok)
            page.allocateAndInitialise(size);
    }
    if (!ok) {
        // The freed version marks the page as not valid on disk for the caller.
        page.setVersion(kFreedPageVersion);
        return false;
    }
    if (encryptsPage(page)) {
        // Only the data area is enciphered, so the header with algorithm and CRC reads plain. A
        // CRC mismatch after deciphering means a wrong key or a damaged page.
        const PageHeader header = page.header();
        cipher(false, header.cryptoAlgorithm, page.data());
        if (calcCrc32(page.data()) != header.dataCrc)
            throw EngineError(30446, "Decrypt page error. Check CRC failed. PageNo: %d",
                              page.pageNo().value());
    }
    return true;
}

void DiskPageManager::writePage(Page& page)
{
    // A single page is a run of one, so both write paths share storedForm and its version advance.
    Page* const one = &page;
    writeRun(std::span(&one, 1));
}

void DiskPageManager::writePages(std::span<Page* const> pages)
{
    while (!pages.empty()) {
        // Splits the list into runs of consecutive page numbers, each capped at
        // kMaxGatheredBuffers: pages 5, 6, 7, 9 give a run 5–7 and a run 9. List order is kept, so
        // unsorted input only gives shorter runs.
        std::size_t n = 1;
        while (n < pages.size() && n < DatabaseFile::kMaxGatheredBuffers
               && pages[n]->pageNo().value() == pages[n - 1]->pageNo().value() + 1)
            ++n;
        writeRun(pages.first(n));
        pages = pages.subspan(n);
    }
}

void DiskPageManager::writeRun(std::span<Page* const> run)
{
    // Only encrypted writes need the scratch, with one page-sized slot per page of the run.
    if (isEncrypted())
        writeScratch_.resize(run.size() * static_cast<std::size_t>(pageSize()));
    std::array<std::span<const std::byte>, DatabaseFile::kMaxGatheredBuffers> stored;
    for (std::size_t i = 0; i < run.size(); ++i)
        stored[i] = storedForm(*run[i], i);
    // One gathered write at the first page's offset, which relies on the run's page numbers being
    // consecutive.
    file_.writeBuffers(std::span(stored).first(run.size()), pageOffset(run.front()->pageNo()), 10469);
}

std::span<const std::byte> DiskPageManager::storedForm(Page& page, std::size_t slot)
{
    // The version advances on every write, encrypted or not, before the stored bytes are chosen.
    page.advanceVersion();
    if (!encryptsPage(page) || !page.encryptOnWrite())
        return page.bytes();
    // The CRC is taken over the plain data and kept in the plain header, where readPage compares
    // it after deciphering.
    PageHeader header = page.header();
    header.cryptoAlgorithm = cryptoAlgorithm_;
    header.dataCrc = calcCrc32(page.data());
    page.setHeader(header);
    // Enciphered in a copy: the cached page stays plain without being deciphered again.
    const std::span<std::byte> copy =
        std::span(writeScratch_).subspan(slot * page.bytes().size(), page.bytes().size());
    // Slot i starts at i × page size in the scratch: slot 2 of 4096-byte pages covers bytes 8192
    // to 12287.
    std::copy(page.bytes().begin(), page.bytes().end(), copy.begin());
    // The cipher starts after the page header, so version, algorithm and CRC stay readable on
    // disk.
    cipher(true, cryptoAlgorithm_, copy.subspan(PageHeader::kSize));
    return copy;
}

void DiskPageManager::readPagePart(std::span<std::byte> buffer, PageNo pageNo, std::int32_t offset)
{
    // The range is checked in 64 bits: offset 100 with 50 bytes on a 128-byte page gives an end of
    // 150, past the page, and throws.
    const std::int64_t end = static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(buffer.size());
    if (offset < 0 || end > pageSize())
        throw EngineError(10476, "Error - invalid page offset = %d, page size = %d", end, pageSize());
    file_.readBufferChecked(buffer, pageOffset(pageNo) + offset, 10474);
}

void DiskPageManager::writePagePart(std::span<const std::byte> buffer, PageNo pageNo,
                                    std::int32_t offset)
{
    // Same range rule as readPagePart, and no cache or cipher is involved.
    const std::int64_t end = static_cast<std::int64_t>(offset) + static_cast<std::int64_t>(buffer.size());
    if (offset < 0 || end > pageSize())
        throw EngineError(10477, "Error - invalid page offset = %d, page size = %d", end, pageSize());
    file_.writeBuffer(buffer, pageOffset(pageNo) + offset, 10475);
}

std::int32_t DiskPageManager::readPageVersion(PageNo pageNo)
{
    std::array<std::byte, 4> bytes{};
    // Reads only the version field, which sits in the never-enciphered header, so this also works
    // on encrypted files; an unreadable version reads as freed.
    if (!file_.readBuffer(bytes, pageOffset(pageNo) + PageHeader::kVersionOffset))
        return kFreedPageVersion;
    return readLe<std::int32_t>(bytes, 0);
}

void DiskPageManager::writePageVersion(PageNo pageNo, std::int32_t version)
{
    std::array<std::byte, 4> bytes{};
    writeLe(bytes, 0, version);
    file_.writeBuffer(bytes, pageOffset(pageNo) + PageHeader::kVersionOffset, 20198);
}

// --- locks -----------------------------------------------------------------------------------

bool DiskPageManager::lockDatabase()
{
    // Only the outermost call touches the lock byte; a failed take leaves the count at 0, so a
    // later call tries again.
    if (databaseLockCount_ == 0 && !file_.lockByte(areas_.lockArea + LockArea::kDatabaseLockByte))
        return false;
    ++databaseLockCount_;
    return true;
}

void DiskPageManager::unlockDatabase()
{
    // An unmatched unlock is ignored instead of driving the count negative.
    if (databaseLockCount_ == 0)
        return;
    if (--databaseLockCount_ == 0)
        file_.unlockByte(areas_.lockArea + LockArea::kDatabaseLockByte);
}

DiskPageManager::DatabaseLockHold::DatabaseLockHold(DiskPageManager& pages, std::int32_t code)
    : pages_(pages)
{
    // Retries per lockRetry_. When this throws, the destructor does not run, so nothing is
    // unlocked that was never locked.
    if (!retry(pages.lockRetry_, [&] { return pages.lockDatabase(); }))
        throw EngineError(code, "Database is locked");
}

DiskPageManager::DatabaseLockHold::~DatabaseLockHold()
{
    try {
        pages_.unlockDatabase();
    } catch (const EngineError&) {
        // The file was closed under the hold: its locks are gone with it.
    }
}

bool DiskPageManager::lockTables()
{
    return file_.lockByte(areas_.lockArea + LockArea::kTablesLockByte);
}

bool DiskPageManager::unlockTables()
{
    return file_.unlockByte(areas_.lockArea + LockArea::kTablesLockByte);
}

bool DiskPageManager::lockPageByte(PageNo pageNo, std::int32_t offset)
{
    // Page byte locks are absolute file offsets, derived from pageBase and the page size like page
    // I/O.
    return file_.lockByte(pageOffset(pageNo) + offset);
}

bool DiskPageManager::unlockPageByte(PageNo pageNo, std::int32_t offset)
{
    return file_.unlockByte(pageOffset(pageNo) + offset);
}

bool DiskPageManager::isPageByteLocked(PageNo pageNo, std::int32_t offset)
{
    return file_.isByteLocked(pageOffset(pageNo) + offset);
}

bool DiskPageManager::isPageRegionLocked(PageNo pageNo, std::int32_t offset, std::int32_t length)
{
    return file_.isRegionLocked(pageOffset(pageNo) + offset, length);
}

// --- object ids and file size ------------------------------------------------------------------

std::int32_t DiskPageManager::getNextObjectID()
{
    if (!file_.isOpen())
        throw EngineError(30399, "Error - database file is not opened.");
    const std::int64_t at = areas_.objectIdCounter;
    // The counter's first byte is its own lock, separate from the database lock, held across the
    // read-modify-write.
    if (!retry(lockRetry_, [&] { return file_.lockByte(at); }))
        throw EngineError(30401, "Cannot get NextObjectID. File area is Locked.");
    // Releases the counter byte on every exit from here on, I/O exceptions included; it is built
    // only after the lock was taken.
    struct Unlock {
        DatabaseFile& file;
        std::int64_t at;
        ~Unlock() { file.unlockByte(at); }
    } unlock{file_, at};

    std::array<std::byte, 4> bytes{};
    file_.readBufferChecked(bytes, at, 30400);
    // Unsigned addition wraps instead of overflowing. Example: a stored 41 gives 42, which is
    // written back. On a file opened without write access, 42 plus a random 0..9999 is returned
    // and 41 stays.
    const auto id = static_cast<std::int32_t>(readLe<std::uint32_t>(bytes, 0) + 1u);
    if (file_.accessMode() != AccessMode::ReadWrite)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(id) +
                                         static_cast<std::uint32_t>(randomInRange(0, 9999)));
    writeLe(bytes, 0, id);
    file_.writeBuffer(bytes, at, 30404);
    return id;
}

std::int32_t DiskPageManager::storedNextObjectID()
{
    std::array<std::byte, 4> bytes{};
    file_.readBufferChecked(bytes, areas_.objectIdCounter, 30400);
    return readLe<std::int32_t>(bytes, 0);
}

void DiskPageManager::growFile(std::int32_t count)
{
    // Sized from the page count, not from the file's length: a process that died in a long
    // transaction may have left pages it wrote early beyond the counted ones.
    file_.setSize(pageOffset(PageNo(header_.totalPageCount + count)));
    // Counted only after the resize succeeded, so a failed setSize leaves the image unchanged.
    header_.totalPageCount += count;
}

void DiskPageManager::shrinkFile(std::int32_t count)
{
    // Out-of-range counts are ignored; a count equal to the total leaves a file with no pages.
    if (count <= 0 || count > header_.totalPageCount)
        return;
    header_.totalPageCount -= count;
    file_.setSize(pageOffset(PageNo(header_.totalPageCount)));
    // Map pages from the new count on no longer exist, so the maps manager is told to drop them.
    if (freeSpace_)
        freeSpace_->forgetMapPagesFrom(header_.totalPageCount);
    writeHeader();
}

void DiskPageManager::truncateTailPages()
{
    // Example: 10 pages with last used page 6 gives 3 unused, and pages 7, 8 and 9 are cut.
    const std::int32_t unused = header_.totalPageCount - 1 - header_.lastUsedPageNo;
    if (unused > 0)
        shrinkFile(unused);
}

// --- PageManager -----------------------------------------------------------------------------

std::int32_t DiskPageManager::getTotalPageCount()
{
    // One attempt with no retry, unlike DatabaseLockHold; the guard below unlocks on return and
    // when readHeader throws.
    if (!lockDatabase())
        throw EngineError(20236, "Database is locked");
    struct Unlock {
        DiskPageManager& pages;
        ~Unlock() { pages.unlockDatabase(); }
    } unlock{*this};
    readHeader();
    return header_.totalPageCount;
}

bool DiskPageManager::isCachedPageValid(SessionId session, const Page& page)
{
    // A single-user process sees every change, so its cached pages are always valid.
    if (!multiUser_)
        return true;
    const auto stamp = tablePagesCache_.lockedStamp(session);
    // Valid only while the session's table is locked and the page carries that same stamp.
    return stamp && page.validityStamp(session) == stamp;
}

void DiskPageManager::rememberPageValidity(SessionId session, Page& page)
{
    if (!multiUser_)
        return;
    // Without a current stamp, the page keeps whatever stamp it had.
    if (const auto stamp = tablePagesCache_.currentStamp(session))
        page.setValidityStamp(session, *stamp);
}

Page& DiskPageManager::getPage(SessionId session, PageNo pageNo, bool checkVersion,
                               std::optional<PageType> expectedType)
{
    // Map pages belong to the maps manager and are never served through the session cache.
    freeSpace().checkNotMapPage(pageNo);
    return PageManager::getPage(session, pageNo, checkVersion, expectedType);
}

std::optional<std::span<const std::byte>> DiskPageManager::viewStoredPage(PageNo pageNo)
{
    freeSpace().checkNotMapPage(pageNo);
    // The mapping holds stored bytes, which are enciphered on an encrypted file, and mapped reads
    // are on only for a sole writer.
    if (!soleWriter_ || isEncrypted())
        return std::nullopt;
    return file_.mappedView(pageOffset(pageNo), static_cast<std::size_t>(pageSize()));
}

void DiskPageManager::deletePage(SessionId session, PageNo pageNo)
{
    freeSpace().checkNotMapPage(pageNo);
    PageManager::deletePage(session, pageNo);
}

void DiskPageManager::commitSession(SessionId session)
{
    // A session without changes returns without taking the lock or touching the header.
    checkCommittable(session);
    if (!hasSessionChanges(session))
        return;
    DatabaseLockHold hold(*this, 20213);
    // Reread under the lock so the counters written back are current. State committing reaches the
    // file before any page, so a crash from here on is reported as needs-repair.
    readHeader();
    header_.databaseState = kDatabaseCommitting;
    writeHeader();
    writeSessionPages(session);
    // After the pages: the commit's own frees are among the kept map changes.
    freeSpace().writeKeptChanges();
    // The change count rises and the state returns to consistent in one final header write.
    ++header_.changeCount;
    header_.databaseState = kDatabaseConsistent;
    writeHeader();
}

void DiskPageManager::assignPageNumber(Page& page)
{
    // The number comes from the maps, and the buffer is always fresh, whatever the page held
    // before.
    page.setPageNo(freeSpace().allocatePage());
    page.allocateAndInitialise(static_cast<std::size_t>(pageSize()));
}

void DiskPageManager::freePageNumber(PageNo pageNo)
{
    // The freed version reaches the file before the maps release the number, so a version read of
    // that page sees it freed.
    writePageVersion(pageNo, kFreedPageVersion);
    freeSpace().freePage(pageNo);
}

} // namespace engine
