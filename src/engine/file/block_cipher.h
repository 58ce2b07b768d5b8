#pragma once

#include "engine/file/crypto_algorithm.h"

#include <cstddef>
#include <memory>
#include <span>

namespace engine {

// One block cipher with its key schedule set up: transforms single blocks, nothing more (the
// chaining of blocks is PageCipher's). Immutable after construction, so one instance may serve
// several threads.
class BlockCipher {
public:
    virtual ~BlockCipher() = default;

    // Bytes per block: 8, 16 or 24.
    virtual std::size_t blockSize() const noexcept = 0;

    // Enciphers / deciphers one block. `in` and `out` are blockSize() bytes long and may be the
    // same bytes.
    virtual void encryptBlock(std::span<const std::byte> in, std::span<std::byte> out) const noexcept = 0;
    virtual void decryptBlock(std::span<const std::byte> in, std::span<std::byte> out) const noexcept = 0;

    // Deciphers whole blocks, independently of each other, from `in` into `out` (equally long, a
    // multiple of blockSize(), not overlapping). Ciphers that can work on several blocks at
    // once do so here.
    virtual void decryptBlocks(std::span<const std::byte> in, std::span<std::byte> out) const noexcept;

    // Returns the cipher of `algorithm` keyed with `key`, whose length must be the key length the
    // algorithm uses (see PageCipher). Throws std::invalid_argument for a length the cipher
    // does not accept.
    static std::unique_ptr<BlockCipher> create(CryptoAlgorithm algorithm,
                                               std::span<const std::byte> key);
};

} // namespace engine
