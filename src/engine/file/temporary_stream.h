#pragma once

#include "engine/file/file_stream.h"
#include "engine/file/memory_stream.h"

#include <filesystem>
#include <memory>

namespace engine {

// A stream for passing content that is usually small: it keeps its bytes in memory until a
// write or a size change would make it larger than kMemoryLimit, then moves them to a new file
// named "vkb..." in the system's temporary folder and goes on there, keeping its position. The
// file is removed when the stream is destroyed. Created with temporary files disabled it stays
// in memory whatever its size.
class TemporaryStream : public Stream {
public:
    static constexpr std::int64_t kMemoryLimit = 1048576;

    explicit TemporaryStream(bool temporaryFilesEnabled = true);
    ~TemporaryStream() override;

    // Moving to the file happens before the bytes are written: a failure to create or fill it
    // throws EngineError(10104) or the short-write error, and the stream stays in memory as it
    // was.
    std::size_t read(std::span<std::byte> buffer) override;
    std::size_t write(std::span<const std::byte> buffer) override;
    std::int64_t seek(std::int64_t position) override;
    std::int64_t position() const override { return current_->position(); }
    std::int64_t size() const override { return current_->size(); }
    void setSize(std::int64_t size) override;

    bool inFile() const { return file_ != nullptr; }
    // The temporary file, empty while the content is in memory.
    std::filesystem::path fileName() const;

private:
    // Moves to a temporary file when the content is about to grow to `newSize`.
    void prepareFor(std::int64_t newSize);
    void moveToFile();

    // Removes its file when destroyed; declared before file_ so that the file is closed first.
    struct FileRemover {
        std::filesystem::path path;
        ~FileRemover();
    };

    bool temporaryFilesEnabled_;
    std::unique_ptr<MemoryStream> memory_;
    FileRemover remover_;
    std::unique_ptr<FileStream> file_;
    Stream* current_;
};

} // namespace engine
