#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "engine/file/ppmd_allocator.h"
#include "engine/file/ppmd_escape_tables.h"
#include "engine/file/ppmd_range_coder.h"

namespace engine {

// The PPMd variant G model: a tree of contexts (the last 1..maxOrder symbols) with a table of
// the symbols that followed each, counts per symbol, escape estimates and information
// inheritance for new contexts, all inside a PpmdAllocator heap. Coding a symbol and updating
// the statistics are one step, so the model drives the range coder itself. When the heap runs
// out, the model is rebuilt from scratch at once and coding goes on.
//
// Layout in the heap (little-endian, packed): a symbol state is 6 bytes (symbol, count,
// successor); a context is one unit: symbol count − 1, a spare byte, count sum, table, suffix.
// A context with a single symbol keeps that state in place of the count sum and table.
class PpmdModel {
public:
    static constexpr int kEndMarker = -1;
    static constexpr int kBadStream = -2;

    // `maxOrder` 1..16 (coding starts as if preceded by zero bytes), `memoryMiB` 1..256.
    // Throws std::bad_alloc when the heap cannot be reserved.
    PpmdModel(int maxOrder, int memoryMiB);

    // Codes `symbol` (0..255), or the end marker for kEndMarker, and learns from it.
    void encodeSymbol(PpmdRangeEncoder& rc, int symbol);

    // Decodes and learns the next symbol. Returns 0..255, kEndMarker at the end of the stream,
    // or kBadStream when the input cannot have come from the encoder.
    int decodeSymbol(PpmdRangeDecoder& rc);

private:
    using Ref = PpmdRef;
    static constexpr int kMaxFreq = 124;
    // A suffix symbol gains from symbols coded in the contexts above it only below this count.
    static constexpr int kSuffixGainLimit = kMaxFreq - 16;

    // ---- heap access ----
    std::uint8_t byteAt(Ref r) const { return static_cast<std::uint8_t>(*heap_.at(r)); }
    void setByte(Ref r, std::uint32_t v) { *heap_.at(r) = static_cast<std::byte>(v); }
    std::uint16_t load16(Ref r) const { std::uint16_t v; std::memcpy(&v, heap_.at(r), 2); return v; }
    void store16(Ref r, std::uint32_t v) { const auto w = static_cast<std::uint16_t>(v); std::memcpy(heap_.at(r), &w, 2); }
    Ref load32(Ref r) const { Ref v; std::memcpy(&v, heap_.at(r), 4); return v; }
    void store32(Ref r, Ref v) { std::memcpy(heap_.at(r), &v, 4); }

    // Context fields.
    int numStats(Ref c) const { return byteAt(c) + 1; }
    void setNumStats(Ref c, int n) { setByte(c, static_cast<std::uint32_t>(n - 1)); }
    std::uint32_t summFreq(Ref c) const { return load16(c + 2); }
    void setSummFreq(Ref c, std::uint32_t v) { store16(c + 2, v); }
    Ref stats(Ref c) const { return load32(c + 4); }
    void setStats(Ref c, Ref s) { store32(c + 4, s); }
    Ref suffix(Ref c) const { return load32(c + 8); }
    void setSuffix(Ref c, Ref s) { store32(c + 8, s); }
    static Ref oneState(Ref c) { return c + 2; }

    // State fields.
    static constexpr Ref kStateSize = 6;
    int symbol(Ref s) const { return byteAt(s); }
    int freq(Ref s) const { return byteAt(s + 1); }
    void setSymbol(Ref s, int v) { setByte(s, static_cast<std::uint32_t>(v)); }
    void setFreq(Ref s, int v) { setByte(s + 1, static_cast<std::uint32_t>(v)); }
    Ref successor(Ref s) const { return load32(s + 2); }
    void setSuccessor(Ref s, Ref v) { store32(s + 2, v); }
    void copyState(Ref to, Ref from) { std::memmove(heap_.at(to), heap_.at(from), kStateSize); }
    void swapStates(Ref a, Ref b);

    // ---- model ----
    void restart();
    void rescale();
    Ref findState(Ref context, int sym) const;   // the state of `sym`, which must be there
    Ref createSuccessors(bool skip);
    void updateSuffix(Ref context, int sym);   // the suffix learns a symbol coded above it
    void updateModel();
    void nextContext();
    // After an escape from the one-symbol context whose state is `s`: adapts its probability and
    // masks the symbol.
    void escapeBinary(Ref s, std::uint16_t& probability);
    // Moves `context` down to the next suffix with unmasked symbols and makes it the current
    // one; false when there is none (an escape out of order 0).
    bool escapeToSuffix(Ref& context);
    void update1(Ref s);
    void update1First(Ref s);
    void update2(Ref s);
    void updateBinary(Ref s);
    void maskContext(Ref c);
    PpmdEscapeTables::See* makeEscFreq(std::uint32_t& escFreq);
    std::uint16_t& binaryProbability(Ref c);
    bool isText(Ref successor) const { return successor <= heap_.textEnd(); }

    PpmdAllocator heap_;
    PpmdEscapeTables tables_;
    int maxOrder_;
    Ref minContext_ = 0;
    Ref maxContext_ = 0;
    Ref foundState_ = 0;
    Ref emptyTop_ = 0;   // the top context of a fresh model until the first symbol fills it
    int orderFall_ = 0;
    int numMasked_ = 0;
    int prevSuccess_ = 0;
    int initEsc_ = 0;
    std::uint8_t escCount_ = 1;
    std::array<std::uint8_t, 256> charMask_{};
};

} // namespace engine
