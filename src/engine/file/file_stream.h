#pragma once

#include "engine/file/stream.h"

#include <filesystem>

namespace engine {

// File-open modes a FileStream accepts. kFileCreate makes a new, empty file (an existing one is
// emptied) open for reading and writing; the others open an existing file. Sharing flags are
// not accepted: other opens of the same file are not restricted on this platform.
inline constexpr std::uint16_t kFileCreate = 0xFFFF;
inline constexpr std::uint16_t kFileOpenRead = 0x0000;
inline constexpr std::uint16_t kFileOpenWrite = 0x0001;
inline constexpr std::uint16_t kFileOpenReadWrite = 0x0002;

// A stream over a file of the file system, which it keeps open from construction to
// destruction. Reads and writes go straight to the file at the stream's own position; any
// non-negative position may be taken and a write beyond the end leaves zero bytes in the gap.
class FileStream : public Stream {
public:
    // Opens `fileName` with one of the modes above. Throws EngineError(10104, "Cannot create
    // file. FileName = %s") when creating fails, EngineError(10105, "Cannot open file.
    // FileName = %s, Mode = %d") when opening fails or the mode is none of the above.
    FileStream(const std::filesystem::path& fileName, std::uint16_t mode);
    ~FileStream() override;

    // Both return fewer bytes than asked when the system does (end of file, a full disk, a
    // file opened without that access).
    std::size_t read(std::span<std::byte> buffer) override;
    std::size_t write(std::span<const std::byte> buffer) override;
    // Refuses a negative position (the position stays).
    std::int64_t seek(std::int64_t position) override;
    std::int64_t position() const override { return position_; }
    std::int64_t size() const override;
    // Leaves the size unchanged when the system refuses (size() tells).
    void setSize(std::int64_t size) override;

    const std::filesystem::path& fileName() const { return fileName_; }

private:
    std::filesystem::path fileName_;
    int fd_ = -1;
    std::int64_t position_ = 0;
};

} // namespace engine
