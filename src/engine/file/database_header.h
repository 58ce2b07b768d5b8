#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

// The blocks at the start of a database file, in file order. Each has one reader and one writer;
// the offsets below are the only place where their layout is written down.
//
//   HeaderOffset +   0  DatabaseHeader   76 bytes
//                +  76  PasswordBlock   280 bytes
//                + 356  lock area        20 bytes (int16 size, then zeros; +3 tables lock byte,
//                                                  +4 database lock byte)
//                + 376  NextObjectID      4 bytes (int32; its first byte locks the counter)
//                + 380  page 0, page 1, ...

inline constexpr std::string_view kDatabaseSignature = "DEV0UREVUREZIZUR";
inline constexpr double kDatabaseFormatVersion = 5.18;
inline constexpr std::uint8_t kDatabaseConsistent = 2;
inline constexpr std::uint8_t kDatabaseCommitting = 1;

struct DatabaseHeader {
    static constexpr std::size_t kSize = 76;
    static constexpr std::size_t kSignatureSize = 16;

    std::array<std::byte, kSignatureSize> signature{};   // +0, no terminator
    std::int16_t headerSize = kSize;                      // +16
    double version = kDatabaseFormatVersion;              // +18
    std::int16_t pageSize = 4096;                         // +26
    std::uint16_t pagesPerExtent = 8;                     // +28
    std::int32_t totalPageCount = 0;                      // +30
    std::int32_t lastUsedPageNo = -1;                     // +34
    std::int32_t changeCount = 0;                         // +38
    std::uint8_t databaseState = kDatabaseConsistent;     // +42
    std::uint8_t encrypted = 0;                           // +43, non-zero = encrypted
    std::array<std::byte, 32> reserved{};                 // +44, kept as read

    // The header of a new file: our signature, the given geometry, everything else at its
    // creation value.
    static DatabaseHeader fresh(std::int16_t pageSize, std::uint16_t pagesPerExtent,
                                bool encrypted);

    bool hasSignature() const;
    bool isEncrypted() const { return encrypted != 0; }
    // The signature bytes as text for messages (8-bit text rule; stops at a zero byte).
    std::string signatureText() const;

    static DatabaseHeader read(std::span<const std::byte, kSize> b);
    void write(std::span<std::byte, kSize> b) const;
};

struct PasswordBlock {
    static constexpr std::size_t kSize = 280;
    static constexpr std::size_t kCheckDataSize = 256;

    std::int16_t blockSize = kSize;                       // +0
    std::uint8_t cryptoAlgorithm = 0;                     // +2 (+3 reserved)
    std::array<std::byte, kCheckDataSize> checkData{};    // +4, encrypted random bytes
    std::uint32_t checkCrc = 0;                           // +260, CRC of the plain bytes
                                                          // +264, 16 reserved zero bytes

    static PasswordBlock read(std::span<const std::byte, kSize> b);
    void write(std::span<std::byte, kSize> b) const;
};

// The lock area: only its size field is ever read; the rest are lock bytes nobody reads.
struct LockArea {
    static constexpr std::size_t kSize = 20;
    static constexpr std::int64_t kTablesLockByte = 3;
    static constexpr std::int64_t kDatabaseLockByte = 4;

    std::int16_t areaSize = kSize;                        // +0, then 18 zero bytes

    void write(std::span<std::byte, kSize> b) const;
};

} // namespace engine
