#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace engine {

// Offset of a unit, state or byte inside PpmdAllocator's heap; 0 is "none".
using PpmdRef = std::uint32_t;

// The model heap of PPMd variant G: `memory << 20` bytes carved into 12-byte units, addressed by
// 32-bit offsets so that the layout (and with it the moment memory runs out) is the same on every
// platform. The bottom part holds the text of the symbols seen so far; above it symbol tables are
// taken upwards from the low end and contexts downwards from the high end. Freed blocks go to 38
// free lists by size. The first time the two ends meet, a fixed reserve of 128 blocks of 128
// units is released into the free lists; after that an allocation that cannot be served fails
// (returns 0) and the caller rebuilds the model.
class PpmdAllocator {
public:
    static constexpr std::uint32_t kUnitSize = 12;
    static constexpr int kIndexCount = 38;

    // Reserves the heap for `memoryMiB` (1..256). Throws std::bad_alloc when it cannot.
    explicit PpmdAllocator(int memoryMiB);

    // Forgets every allocation and sets the areas up afresh.
    void reset();

    // Byte access to the heap, at an offset handed out by this allocator.
    std::byte* at(PpmdRef ref) { return heap_.get() + ref; }
    const std::byte* at(PpmdRef ref) const { return heap_.get() + ref; }

    // One unit for a context, from the high end first. Returns 0 when memory is exhausted.
    PpmdRef allocContext();

    // Room for `units` (1..128) units, from the free lists or the low end. Returns 0 when
    // memory is exhausted.
    PpmdRef allocUnits(int units);

    // Grows a block of `oldUnits` by one unit, moving it when its size class changes. Returns
    // the (possibly new) block, or 0 when memory is exhausted (the old block stays valid).
    PpmdRef expandUnits(PpmdRef block, int oldUnits);

    // Shrinks a block from `oldUnits` to `newUnits`, moving it to a smaller free block when one
    // is at hand and otherwise splitting off the tail. Returns the block.
    PpmdRef shrinkUnits(PpmdRef block, int oldUnits, int newUnits);

    // Returns a block of `units` units to the free lists.
    void freeUnits(PpmdRef block, int units) { insertNode(block, unitsToIndex(units)); }

    // Appends one symbol to the text area. Returns the offset just past it, or 0 when the text
    // area is full.
    PpmdRef appendText(std::byte symbol);

    // Steps the text area back by one symbol.
    void dropTextByte() { --text_; }

    // Start of the text area, and the first offset above it: a successor at or below
    // textEnd() points into the text, one above it is a context.
    PpmdRef textStart() const { return heapStart_; }
    PpmdRef textEnd() const { return text_; }

private:
    static int unitsToIndex(int units);
    static std::uint32_t unitsToBytes(int units) { return static_cast<std::uint32_t>(units) * kUnitSize; }

    void insertNode(PpmdRef block, int index);
    PpmdRef removeNode(int index);
    void splitBlock(PpmdRef block, int oldIndex, int newIndex);
    PpmdRef allocUnitsRare(int index);
    void releaseReserve();

    std::uint32_t load(PpmdRef ref) const
    {
        std::uint32_t v;
        std::memcpy(&v, at(ref), sizeof v);
        return v;
    }
    void store(PpmdRef ref, std::uint32_t v) { std::memcpy(at(ref), &v, sizeof v); }

    std::uint32_t size_;
    std::unique_ptr<std::byte[]> heap_;
    PpmdRef heapStart_;
    PpmdRef text_ = 0;
    PpmdRef unitsStart_ = 0;
    PpmdRef loUnit_ = 0;
    PpmdRef hiUnit_ = 0;
    bool reserveReleased_ = false;
    std::array<PpmdRef, kIndexCount> freeList_{};
};

} // namespace engine
