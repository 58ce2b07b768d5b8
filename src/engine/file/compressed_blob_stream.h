#pragma once

#include "engine/file/compressed_stream_block_headers_array.h"
#include "engine/file/compressed_stream_descriptor.h"
#include "engine/file/compression.h"
#include "engine/file/stream.h"

namespace engine {

// A BLOB value's content stored inside another stream as a chain of independently compressed
// blocks (or raw, for algorithm 0), so that any position can be read by decompressing one
// block. Block k holds content bytes k × blockSize up to (k + 1) × blockSize − 1; each has a
// 20-byte header with its CRC-32, and blocks follow each other from the descriptor's start
// position.
//
// Guarantees: content is only appended (or cut by setSize); a block is written whole before
// the stream counts it, so after a failure size(), the header array and the descriptor describe
// exactly the blocks completely written. Data whose length or CRC disagrees with its header is
// reported, never returned. The underlying stream belongs to the caller and must outlive this
// object; its position is changed freely.
class CompressedBLOBStream : public Stream {
public:
    // Opens the stream described by `descriptor` at its start position in `underlying`. A new
    // stream starts empty; a new compressed one takes defaultBlockSize(compMode) when its
    // block size is 0. An existing compressed stream loads every block header; `tolerant`
    // makes a truncated underlying stream end that scan (the block count shrinks to the blocks
    // found) instead of failing. Throws EngineError with
    //  10103 when `underlying` cannot be positioned at the start position,
    //  10081 when an existing raw content is longer than the underlying stream (not tolerant),
    //  10080, 10082, 10083 when the header scan cannot start, runs out of bytes, or cannot move
    //        to the next header,
    //  10088 when a header's UncompSize does not fit the block layout (damaged header),
    //  10418 when an existing compressed stream has a block size below 1.
    CompressedBLOBStream(Stream& underlying, bool tolerant, bool isNew,
                         const CompressedStreamDescriptor& descriptor);

    // Copies content from the position, decompressing each block touched (the last one is kept
    // for the next call). Returns the bytes copied, 0 at or after the end. Throws 10086 (block
    // data missing), 10087 (decompression failed), 10088 (length differs from the header),
    // 10089 (CRC differs from the header), 10090.
    std::size_t read(std::span<std::byte> buffer) override;

    // Appends at the end: a write that starts before the end writes nothing and returns 0; one
    // that starts beyond it first fills the gap with zeros. A partial last block is
    // re-compressed in place with the new bytes, the rest goes into new blocks. Returns the
    // bytes written. Throws 10085 (compression failed), 10099, 10100, 10101 (the underlying
    // stream refused to move or to take the bytes), 10091, 10092 (the gap could not be filled),
    // and the read errors when the partial last block is damaged.
    std::size_t write(std::span<const std::byte> buffer) override;

    // A compressed stream takes any position (0 for a negative one, beyond the end too); a raw
    // one takes what the underlying stream takes. Returns the position reached.
    std::int64_t seek(std::int64_t position) override;
    std::int64_t position() const override { return position_; }
    std::int64_t size() const override { return size_; }

    // Extends with zero bytes (throws 10097, 10098 and the write errors) or cuts the content:
    // the blocks after the cut are dropped and a block cut in the middle is rewritten with its
    // first bytes at the end of the underlying stream, which is shortened to it first (throws
    // 10093, 10094, 10095, 10096 and the read errors). A position beyond the new end moves to
    // it.
    void setSize(std::int64_t size) override;

    // The descriptor as the owner should store it: block count and size kept current.
    const CompressedStreamDescriptor& descriptor() const { return desc_; }
    // Sum of the blocks' CompSize.
    std::int64_t compressedSize() const { return compressedSize_; }
    // (1 − compressed ÷ uncompressed) × 100; 0 for a raw or empty stream.
    float compressionRate() const;
    const CompressedStreamBlockHeadersArray& blockHeaders() const { return headers_; }

private:
    // A block ready to be stored: its header and its compressed bytes.
    struct PackedBlock {
        CompressedBlockHeader header;
        Bytes data;
    };

    bool compressed() const { return desc_.compAlg != 0; }
    void loadHeaders();
    void checkLayout() const;

    // The content of block `block`, checked against its header; kept until the block changes.
    std::span<const std::byte> readBlock(std::size_t block);
    PackedBlock packBlock(std::span<const std::byte> content) const;
    // Writes `content` as block `block` (an existing one or the next) with its header at
    // `headerPosition`, and records it.
    void writeBlock(std::size_t block, std::span<const std::byte> content,
                    std::int64_t headerPosition);
    void recordBlock(std::size_t block, const CompressedBlockHeader& header,
                     std::int64_t headerPosition, std::span<const std::byte> content);
    void dropBlocksFrom(std::size_t block);

    std::size_t writeRaw(std::span<const std::byte> buffer);
    std::size_t append(std::span<const std::byte> buffer);
    void fillGapTo(std::int64_t position);
    void extend(std::int64_t newSize);
    void truncate(std::int64_t newSize);

    Stream& underlying_;
    bool tolerant_;
    CompressedStreamDescriptor desc_;
    CompressedStreamBlockHeadersArray headers_;
    std::int64_t size_ = 0;
    std::int64_t compressedSize_ = 0;
    std::int64_t position_ = 0;

    // The block read or written last, whole, while it is still what the stream holds.
    static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
    std::size_t currentBlock_ = kNoBlock;
    Bytes currentContent_;
    Bytes packed_;   // compressed bytes of the block being read, reused from block to block
};

} // namespace engine
