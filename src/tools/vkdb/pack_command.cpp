/*
 * Implements the pack and unpack commands. Each checks --algorithm (and --mode for packing) and
 * the IN and OUT paths, reads IN whole, runs the engine's compressBuffer or decompressBuffer,
 * writes the result to OUT and prints the sizes before and after. All arguments are checked before
 * any file is touched. Argument faults throw UsageError; file or engine failures throw
 * std::runtime_error.
 */
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>

#include "engine/file/compression.h"
#include "tools/vkdb/commands.h"
#include "tools/vkdb/options.h"

namespace vkdb {

namespace {

engine::Bytes readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // istreambuf_iterator copies every byte unformatted, with no whitespace skipped, in binary
    // mode; the chars are then converted one by one to std::byte.
    const std::vector<char> chars{std::istreambuf_iterator<char>(in), {}};
    engine::Bytes bytes(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        bytes[i] = static_cast<std::byte>(chars[i]);
    return bytes;
}

void writeWhole(const std::string& path, const engine::Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The stream is tested only after writing, so a failed open and a failed write both give
    // "cannot write"; trunc replaces any earlier content of OUT.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// IN is checked before OUT: no positionals gives "missing IN", one gives "missing OUT".
void expectInOut(const ParsedArgs& parsed)
{
    if (parsed.positional.size() < 2)
        throw UsageError{parsed.positional.empty() ? "missing IN" : "missing OUT"};
    if (parsed.positional.size() > 2)
        throw UsageError{"too many arguments"};
}

} // namespace

int runPack(Args args, std::ostream& out)
{
    const ParsedArgs parsed = parseArgs(args, {"--algorithm", "--mode"});
    expectInOut(parsed);
    // option returns an empty string when absent, so an option given an empty value also ends
    // here.
    if (parsed.option("--algorithm").empty() || parsed.option("--mode").empty())
        throw UsageError{"--algorithm and --mode are required"};
    // Algorithm must be 1 to 3 and mode 0 to 9; "--mode 10" throws UsageError.
    const int algorithm = parseNumber(parsed.option("--algorithm"), "--algorithm", 1, 3);
    const int mode = parseNumber(parsed.option("--mode"), "--mode", 0, 9);
    const engine::Bytes input = readWhole(parsed.positional[0]);
    // The casts to uint8_t lose nothing, as both values were range-checked just above.
    const auto packed = engine::compressBuffer(static_cast<std::uint8_t>(algorithm),
                                               static_cast<std::uint8_t>(mode), input);
    // A result that tests false is reported with the algorithm, mode and input size; OUT is not
    // written then.
    if (!packed)
        throw std::runtime_error("compression failed (algorithm " + std::to_string(algorithm) +
                                 ", mode " + std::to_string(mode) + ", " +
                                 std::to_string(input.size()) + " bytes)");
    writeWhole(parsed.positional[1], *packed);
    out << input.size() << " -> " << packed->size() << " bytes\n";
    return 0;
}

int runUnpack(Args args, std::ostream& out)
{
    const ParsedArgs parsed = parseArgs(args, {"--algorithm"});
    expectInOut(parsed);
    if (parsed.option("--algorithm").empty())
        throw UsageError{"--algorithm is required"};
    const int algorithm = parseNumber(parsed.option("--algorithm"), "--algorithm", 1, 3);
    const engine::Bytes input = readWhole(parsed.positional[0]);
    // Streams carry no size; allow a generous expansion of the input.
    constexpr std::size_t kExpansionHint = 64;
    // The third argument is input.size() * 64: 64000 for a 1000-byte input, and 0 for an empty
    // input.
    const auto unpacked = engine::decompressBuffer(static_cast<std::uint8_t>(algorithm), input,
                                                   input.size() * kExpansionHint);
    if (!unpacked)
        throw std::runtime_error("decompression failed (algorithm " + std::to_string(algorithm) +
                                 ", " + std::to_string(input.size()) + " bytes)");
    writeWhole(parsed.positional[1], *unpacked);
    out << input.size() << " -> " << unpacked->size() << " bytes\n";
    return 0;
}

} // namespace vkdb
