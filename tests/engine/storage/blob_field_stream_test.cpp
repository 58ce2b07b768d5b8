/*
 * Tests for BlobFieldStream, which buffers a blob field's value and turns it into a StoredBlob
 * whose bytes follow the field's compression algorithm, mode and block size. Built from a
 * StoredBlob, it reads the plain value back. Block size and stored size are checked when the
 * stream is constructed, and damaged compressed bytes make reads throw.
 */
#include "engine/storage/blob_field_stream.h"

#include <gtest/gtest.h>

#include "engine/core/engine_error.h"
#include "engine/file/compression.h"
#include "engine/storage/storage_error_codes.h"
#include "engine/support/word_table_fields.h"

using namespace engine;

namespace {

std::vector<std::byte> translation(std::size_t n)
{
    // Repeating RTF-like text compresses well, so every compressed form comes out shorter than the
    // value.
    static constexpr std::string_view text = "{\\rtf1 [haus] \\'ea\\'fa\\'f9\\'e0, \\'e4\\'ee\\'ec\\par} ";
    std::vector<std::byte> b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::byte>(text[i % text.size()]);
    return b;
}

std::vector<std::byte> readAll(Stream& s)
{
    std::vector<std::byte> out(static_cast<std::size_t>(s.size()));
    s.seek(0);
    s.readBuffer(out);
    return out;
}

bool algorithmAvailable(std::uint8_t algorithm)
{
    // Algorithm 0 stores bytes as they are; any other algorithm counts as available only if
    // compressBuffer returns a value, and cases for the rest are skipped.
    return algorithm == 0 || compressBuffer(algorithm, 1, translation(100)).has_value();
}

} // namespace

TEST(BlobFieldStream, StoredFormFollowsTheFieldsCompression)
{
    struct Case { std::uint8_t algorithm, mode; std::int32_t blockSize; std::size_t size; std::int32_t blocks; };
    // Expected blocks: 0 when uncompressed, 10000 over 4096 gives 3, 250000 over 102400 gives 3,
    // and 5000 over 102400 gives 1.
    for (const Case c : {
             Case{0, 0, 102400, 5000, 0},
             Case{1, 6, 4096, 10000, 3},
             Case{2, 9, 102400, 250000, 3},
             Case{3, 4, 102400, 5000, 1},
         }) {
        if (!algorithmAvailable(c.algorithm))
            continue;
        const FieldDefs fields = testsupport::wordTableFields(c.algorithm, c.mode, c.blockSize);
        const auto value = translation(c.size);
        BlobFieldStream out(fields[1]);
        EXPECT_FALSE(out.written());
        out.writeBuffer(value);
        EXPECT_TRUE(out.written());
        const StoredBlob stored = out.stored();
        EXPECT_EQ(stored.size, static_cast<std::int64_t>(c.size)) << int(c.algorithm);
        EXPECT_EQ(stored.blockCount, c.blocks) << int(c.algorithm);
        if (c.algorithm == 0)
            EXPECT_EQ(stored.bytes, value);
        else
            EXPECT_LT(stored.bytes.size(), c.size) << int(c.algorithm);

        BlobFieldStream in(fields[1], stored);
        EXPECT_EQ(in.size(), static_cast<std::int64_t>(c.size));
        EXPECT_EQ(readAll(in), value) << int(c.algorithm);
        // Reading back does not mark the stream as written.
        EXPECT_FALSE(in.written());
    }
}

TEST(BlobFieldStream, RefusesUnusableSettingsAndSizes)
{
    FieldDefs fields = testsupport::wordTableFields();
    // A block size of zero is refused as soon as the stream is constructed, before anything is
    // written.
    fields[1].blobBlockSize = 0;
    try {
        BlobFieldStream s(fields[1]);
        FAIL() << "block size 0 accepted";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Stream block size = 0 is not allowed - Native error: 10418");
    }
    fields[1].blobBlockSize = 102400;
    try {
        // The second field is the value size, and -1 is refused even though no bytes are given.
        BlobFieldStream s(fields[1], StoredBlob{0, -1, {}});
        FAIL() << "negative size accepted";
    } catch (const EngineError& e) {
        EXPECT_STREQ(e.what(), "Invalid blob field size - Native error: 53006");
    }
}

TEST(BlobFieldStream, DamagedCompressedBytesAreNeverReturned)
{
    const FieldDefs fields = testsupport::wordTableFields(1, 6);
    BlobFieldStream out(fields[1]);
    out.writeBuffer(translation(3000));
    StoredBlob stored = out.stored();
    // XOR with a nonzero mask is sure to change one byte inside the compressed data.
    stored.bytes[30] ^= std::byte{0x5A};
    BlobFieldStream in(fields[1], stored);
    std::vector<std::byte> buffer(3000);
    EXPECT_THROW(in.read(buffer), EngineError);
}
