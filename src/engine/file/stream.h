#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

namespace engine {

// Native codes of the stream failures that every stream shares.
inline constexpr std::int32_t kStreamBlockSizeZero = 10418;   // copy block size not positive
inline constexpr std::int32_t kStreamShortRead = 10419;       // readBuffer fell short
inline constexpr std::int32_t kStreamShortWrite = 10420;      // writeBuffer fell short

// Base of the engine's byte streams: a position inside a resizable sequence of bytes.
// Besides the positioned read/write of its subclasses it owns a re-entrant lock that an owner
// takes to serialise a shared stream, a progress handler, and the block size used to copy the
// whole content to or from another stream. Positions and sizes are in bytes from the start.
class Stream {
public:
    static constexpr std::int32_t kDefaultBlockSize = 102400;

    // Called with a percentage 0..100 while a whole-content copy runs.
    using ProgressHandler = std::function<void(int percent)>;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    // Reads up to buffer.size() bytes at the position and advances past them. Returns the
    // number read: fewer than asked only at the end of the content (0 at or after it).
    virtual std::size_t read(std::span<std::byte> buffer) = 0;

    // Writes `buffer` at the position and advances past it. Returns the number written; a
    // result short of buffer.size() means the stream could take no more.
    virtual std::size_t write(std::span<const std::byte> buffer) = 0;

    // Moves to `position` (from the start). Returns the position reached, which the caller
    // compares when it must be sure: each stream says which positions it refuses.
    virtual std::int64_t seek(std::int64_t position) = 0;

    virtual std::int64_t position() const = 0;
    virtual std::int64_t size() const = 0;

    // Makes the content `size` bytes long (new bytes are zero; a negative size counts as 0); a
    // position beyond the new end moves to it.
    virtual void setSize(std::int64_t size) = 0;

    // Reads exactly buffer.size() bytes. Throws EngineError(kStreamShortRead, "Cannot read from
    // stream. ...") when fewer are there.
    void readBuffer(std::span<std::byte> buffer);

    // Writes exactly buffer.size() bytes. Throws EngineError(kStreamShortWrite, "Cannot write
    // to stream. ...") when the stream takes fewer.
    void writeBuffer(std::span<const std::byte> buffer);

    // The stream's own re-entrant lock; std::lock_guard works with the stream itself.
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }

    void setProgressHandler(ProgressHandler handler) { progress_ = std::move(handler); }

    std::int32_t blockSize() const { return blockSize_; }
    void setBlockSize(std::int32_t size) { blockSize_ = size; }

    // Appends this stream's whole content, from its start, at `target`'s position, in pieces of
    // blockSize(). Leaves this stream at its end. Reports progress 0 before and 100 after.
    // Throws EngineError(kStreamBlockSizeZero) when blockSize() is not positive, and the short
    // read/write errors above. Holds both streams' locks for the whole copy.
    void saveToStream(Stream& target);

    // Replaces this stream's content with `source`'s whole content, copied in pieces of
    // blockSize(), and moves to the start. Leaves `source` at its end. Progress and failures as
    // in saveToStream; a failure leaves the part copied so far.
    void loadFromStream(Stream& source);

private:
    // Copies the rest of `from` (from its position) to `to` in pieces of blockSize().
    void copyContent(Stream& from, Stream& to);
    void reportProgress(int percent);

    std::recursive_mutex mutex_;
    ProgressHandler progress_;
    std::int32_t blockSize_ = kDefaultBlockSize;
};

} // namespace engine
