/*
 * Defines the numeric codes that table storage throws with EngineError, one constant per failure
 * message. They are grouped by area: table definitions, metadata and constraints mostly in the
 * 500xx run, B-tree indexes in 510xx, record pages and the record manager in 520xx, BLOB storage
 * in 530xx, and table operations mostly in 540xx. Several constants take values outside their
 * group's run, so the range of a code does not by itself tell its area.
 */
#pragma once

#include <cstdint>

// Native error codes of table-storage failures. Each message has its own code so that a
// failure can be told apart without parsing its text.
namespace engine::errc {
// The codes from here to HeaderReadShort cover field and index definitions, constraints, table
// metadata and the table header.
inline constexpr std::int32_t UnknownDataType = 50001;
inline constexpr std::int32_t UnsupportedDataType = 50002;
inline constexpr std::int32_t MissingFieldName = 50003;
inline constexpr std::int32_t InvalidFieldSize = 50004;
inline constexpr std::int32_t InvalidBlobCompressionMode = 50005;
inline constexpr std::int32_t IndexFieldNotFound = 50006;
inline constexpr std::int32_t InvalidIndexName = 50007;
inline constexpr std::int32_t DuplicateName = 50008;
inline constexpr std::int32_t ConstraintNotImplemented = 50009;
inline constexpr std::int32_t AutoincMaxExceeded = 50010;
inline constexpr std::int32_t ConstraintIndexNotFound = 50011;
inline constexpr std::int32_t ConstraintFieldNotFound = 50012;
inline constexpr std::int32_t ConstraintNullViolated = 50013;
inline constexpr std::int32_t PrimaryKeyDuplicate = 50014;
// This value sits outside the 500xx run, and no constant in this group takes 50015.
inline constexpr std::int32_t UniqueDuplicate = 30320;
inline constexpr std::int32_t ConstraintFieldMissing = 50016;
inline constexpr std::int32_t CheckBelowMinimum = 50017;
inline constexpr std::int32_t CheckAboveMaximum = 50018;
inline constexpr std::int32_t MetadataReadShort = 50019;
inline constexpr std::int32_t MetadataWriteShort = 50020;
inline constexpr std::int32_t UnknownConstraintType = 50021;
inline constexpr std::int32_t BlobBlockSizeZero = 50022;
inline constexpr std::int32_t NoFields = 50023;
inline constexpr std::int32_t InvalidTableHeader = 50024;
inline constexpr std::int32_t HeaderReadShort = 50025;

// B-tree indexes (record indexes and page indexes).
inline constexpr std::int32_t InvalidIndexRoot = 51001;          // "Invalid page number"
inline constexpr std::int32_t PageIndexFull = 51002;
inline constexpr std::int32_t IndexPageEmpty = 51003;
inline constexpr std::int32_t IndexEntryNotFound = 51004;
inline constexpr std::int32_t IndexInvalidPosition = 51005;
inline constexpr std::int32_t IndexInvalidLink = 51006;          // "Index error: invalid page number"
inline constexpr std::int32_t InvalidKeyPath = 51007;
inline constexpr std::int32_t IndexRecNoTooLarge = 51008;
inline constexpr std::int32_t IndexEmptyForRecNo = 51009;
inline constexpr std::int32_t IndexRecordUnreadable = 51010;
inline constexpr std::int32_t IndexCircularLinks = 51011;
inline constexpr std::int32_t IndexBadSiblingLink = 51012;
inline constexpr std::int32_t IndexIntegrity = 51013;
inline constexpr std::int32_t CannotIndexBlob = 51014;
inline constexpr std::int32_t UnknownCollationResult = 51015;
inline constexpr std::int32_t UnicodeNotSupported = 51016;
inline constexpr std::int32_t IndexKeyTooLarge = 51017;
inline constexpr std::int32_t InvalidMaxIndexedSize = 51018;
inline constexpr std::int32_t IndexPageNotFound = 51019;         // "Invalid page number" (page index)
inline constexpr std::int32_t IndexInvalidParams = 51020;

// Record pages and the record manager.
inline constexpr std::int32_t RecordTooLarge = 52001;
inline constexpr std::int32_t InvalidRecordsOnPage = 52002;
inline constexpr std::int32_t RecordPageFull = 52003;
inline constexpr std::int32_t RecordNotFoundOnPage = 52004;
inline constexpr std::int32_t RecordNotFound = 52005;
inline constexpr std::int32_t RecNoTooLarge = 52006;
inline constexpr std::int32_t RecordPageNotIndexed = 52007;
inline constexpr std::int32_t RecordPageIndexMismatch = 52008;
inline constexpr std::int32_t CannotRepairLargeTable = 52009;

// BLOB pages, the BLOB manager and its cache.
inline constexpr std::int32_t BlobPageFull = 53001;
// SmallBlobPage::nextFreeId throws this code when its starting id is −1.
inline constexpr std::int32_t InvalidBlobId = 53002;
inline constexpr std::int32_t BlobNotFound = 53003;
// SmallBlobPage's item walk throws this code when the count or an item's size runs past the page.
inline constexpr std::int32_t BlobReadFailed = 53004;
inline constexpr std::int32_t BlobCacheNotReleased = 53005;
inline constexpr std::int32_t InvalidBlobSize = 53006;
} // namespace engine::errc

// Table operations.
namespace engine::errc {
inline constexpr std::int32_t TableExclusiveByCursors = 54001;
inline constexpr std::int32_t TableExclusiveByUser = 54002;
// Like TableAlreadyExists, TableNotExists and IndexNotFound below, this table-operation code has a
// value outside the 540xx run.
inline constexpr std::int32_t TableLocked = 20209;
inline constexpr std::int32_t NoActiveIndexForSearch = 54003;
inline constexpr std::int32_t TableAlreadyExists = 30395;
inline constexpr std::int32_t TableNotExists = 30396;
inline constexpr std::int32_t IndexNotFound = 10325;
inline constexpr std::int32_t TableInUse = 54004;
inline constexpr std::int32_t TableReadLocked = 54005;         // "Table is locked"
inline constexpr std::int32_t DifferentListLengths = 54006;
} // namespace engine::errc
