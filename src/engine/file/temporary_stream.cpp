/*
 * Sends every call to current_, which points at the memory stream until moveToFile switches it to
 * the file stream; write and setSize first ask prepareFor whether the new size needs that switch.
 * The temporary file's path is held by remover_, whose destructor deletes the file.
 */
#include "engine/file/temporary_stream.h"

#include "engine/core/engine_error.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace engine {

TemporaryStream::FileRemover::~FileRemover()
{
    if (!path.empty()) {
        std::error_code ignored;
        // The error_code overload reports a failure instead of throwing, so the destructor does
        // not throw here.
        std::filesystem::remove(path, ignored);
    }
}

TemporaryStream::TemporaryStream(bool temporaryFilesEnabled)
    : temporaryFilesEnabled_(temporaryFilesEnabled), memory_(std::make_unique<MemoryStream>()),
      current_(memory_.get())
{
}

TemporaryStream::~TemporaryStream() = default;

std::size_t TemporaryStream::read(std::span<std::byte> buffer)
{
    return current_->read(buffer);
}

std::size_t TemporaryStream::write(std::span<const std::byte> buffer)
{
    // The end after this write is the size checked: 1,048,000 bytes plus a 1,000-byte write at the
    // end gives 1,049,000, above the limit, so the content moves first.
    if (!buffer.empty())
        prepareFor(current_->position() + static_cast<std::int64_t>(buffer.size()));
    return current_->write(buffer);
}

std::int64_t TemporaryStream::seek(std::int64_t position)
{
    return current_->seek(position);
}

void TemporaryStream::setSize(std::int64_t size)
{
    prepareFor(size);
    current_->setSize(size);
}

std::filesystem::path TemporaryStream::fileName() const
{
    return file_ ? file_->fileName() : std::filesystem::path();
}

void TemporaryStream::prepareFor(std::int64_t newSize)
{
    // A size that does not grow the content, such as a shrinking setSize, never moves it.
    if (!file_ && temporaryFilesEnabled_ && newSize > kMemoryLimit && newSize > memory_->size())
        moveToFile();
}

void TemporaryStream::moveToFile()
{
    std::error_code noTempDir;
    std::filesystem::path folder = std::filesystem::temp_directory_path(noTempDir);
    // When the system reports no temporary folder, /tmp is used.
    if (noTempDir)
        folder = "/tmp";
    std::string name = (folder / "vkbXXXXXX").string();
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file; the descriptor is
    // closed and FileStream reopens the file by name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw EngineError(10104, "Cannot create file. FileName = %s", name);
    ::close(fd);

    // The local remover deletes the file if opening or filling it throws; only after success does
    // its path move into remover_.
    FileRemover remover{name};
    auto file = std::make_unique<FileStream>(name, kFileOpenReadWrite);
    file->writeBuffer(memory_->bytes());
    file->seek(memory_->position());

    std::swap(remover_.path, remover.path);
    file_ = std::move(file);
    // current_ is switched before memory_ is freed, so it never points at a freed stream.
    current_ = file_.get();
    memory_.reset();
}

} // namespace engine
