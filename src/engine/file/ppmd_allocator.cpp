/*
 * Carves the PPMd model heap into size-classed blocks addressed by offset. Each free block keeps
 * the offset of the next free block of its class in its first four bytes, so the lists cost no
 * extra memory. A request rounds up to a class and tries that class's list first, then the gap
 * between the low and high ends, then allocUnitsRare. allocUnitsRare splits a larger free block,
 * releases the reserve once, and otherwise returns 0.
 */
#include "engine/file/ppmd_allocator.h"

#include <new>

namespace engine {

namespace {

// Block sizes of the free lists: 1..4 by one unit, then by 2, 3 and 4 units up to 128.
struct SizeClasses {
    std::array<std::uint8_t, PpmdAllocator::kIndexCount> indexToUnits{};
    std::array<std::uint8_t, 128> unitsToIndex{};

    constexpr SizeClasses()
    {
        int i = 0;
        int k = 1;
        for (; i < 4; ++i, k += 1)
            indexToUnits[i] = static_cast<std::uint8_t>(k);
        for (++k; i < 8; ++i, k += 2)
            indexToUnits[i] = static_cast<std::uint8_t>(k);
        for (++k; i < 12; ++i, k += 3)
            indexToUnits[i] = static_cast<std::uint8_t>(k);
        for (++k; i < PpmdAllocator::kIndexCount; ++i, k += 4)
            indexToUnits[i] = static_cast<std::uint8_t>(k);
        for (int u = 0, j = 0; u < 128; ++u) {
            // j steps up while class j is smaller than u + 1 units, so each size maps to the
            // smallest class that holds it: 5 units give index 4 (6 units).
            j += indexToUnits[j] < u + 1;
            unitsToIndex[u] = static_cast<std::uint8_t>(j);
        }
    }
};

constexpr SizeClasses kClasses;

constexpr int indexUnits(int index) { return kClasses.indexToUnits[index]; }

// The reserve released the first time the low and high ends meet: 128 blocks of 128 units.
constexpr std::uint32_t kReserveBlocks = 128;
constexpr std::uint32_t kReserveBytes = kReserveBlocks * 128 * PpmdAllocator::kUnitSize;

} // namespace

PpmdAllocator::PpmdAllocator(int memoryMiB)
    : size_(static_cast<std::uint32_t>(memoryMiB) << 20),
      heap_(new std::byte[static_cast<std::size_t>(size_) + 2 * kUnitSize]),
      heapStart_(kUnitSize)
{
    reset();
}

int PpmdAllocator::unitsToIndex(int units) { return kClasses.unitsToIndex[units - 1]; }

void PpmdAllocator::reset()
{
    freeList_.fill(0);
    reserveReleased_ = false;
    text_ = heapStart_;
    hiUnit_ = heapStart_ + size_;
    // The units get seven eighths of the heap, in whole units, and the text gets the rest: for 1
    // MiB the units run from offset 131140 to 1048588.
    const std::uint32_t unitsBytes = kUnitSize * (size_ / 8 / kUnitSize * 7);
    loUnit_ = unitsStart_ = hiUnit_ - unitsBytes;
}

void PpmdAllocator::insertNode(PpmdRef block, int index)
{
    store(block, freeList_[index]);
    freeList_[index] = block;
}

PpmdRef PpmdAllocator::removeNode(int index)
{
    const PpmdRef block = freeList_[index];
    freeList_[index] = load(block);
    return block;
}

void PpmdAllocator::splitBlock(PpmdRef block, int oldIndex, int newIndex)
{
    // The tail is freed in at most two exact classes: 128 units cut to 6 leave 122, which no class
    // fits, so a block of 120 and a block of 2 go to the lists.
    int diff = indexUnits(oldIndex) - indexUnits(newIndex);
    PpmdRef p = block + unitsToBytes(indexUnits(newIndex));
    int i = unitsToIndex(diff);
    if (indexUnits(i) != diff) {
        insertNode(p, --i);
        p += unitsToBytes(indexUnits(i));
        diff -= indexUnits(i);
    }
    insertNode(p, unitsToIndex(diff));
}

void PpmdAllocator::releaseReserve()
{
    reserveReleased_ = true;
    // The reserve comes off the top of the text area; if that area has less free room than the
    // reserve, nothing is released, yet the flag stays set so this runs only once.
    if (unitsStart_ - text_ < kReserveBytes)
        return;
    unitsStart_ -= kReserveBytes;
    for (std::uint32_t b = 0; b < kReserveBlocks; ++b)
        insertNode(unitsStart_ + b * 128 * kUnitSize, kIndexCount - 1);
}

PpmdRef PpmdAllocator::allocUnitsRare(int index)
{
    for (int i = index + 1; i < kIndexCount; ++i) {
        if (freeList_[i] != 0) {
            const PpmdRef block = removeNode(i);
            splitBlock(block, i, index);
            return block;
        }
    }
    if (reserveReleased_)
        return 0;
    releaseReserve();
    // Only a 128-unit request is served straight from the reserve; other sizes recurse and split
    // one of its blocks, and the set flag stops any further release.
    if (freeList_[index] != 0)
        return removeNode(index);
    return allocUnitsRare(index);
}

PpmdRef PpmdAllocator::allocContext()
{
    // Both ends move in whole units, so ends that differ always leave at least one unit between
    // them.
    if (hiUnit_ != loUnit_)
        return hiUnit_ -= kUnitSize;
    if (freeList_[0] != 0)
        return removeNode(0);
    return allocUnitsRare(0);
}

PpmdRef PpmdAllocator::allocUnits(int units)
{
    const int index = unitsToIndex(units);
    if (freeList_[index] != 0)
        return removeNode(index);
    const std::uint32_t bytes = unitsToBytes(indexUnits(index));
    // The low end gives the full class size, so the block later fits its class's list when freed.
    if (hiUnit_ - loUnit_ >= bytes) {
        const PpmdRef block = loUnit_;
        loUnit_ += bytes;
        return block;
    }
    return allocUnitsRare(index);
}

PpmdRef PpmdAllocator::expandUnits(PpmdRef block, int oldUnits)
{
    const int i0 = unitsToIndex(oldUnits);
    const int i1 = unitsToIndex(oldUnits + 1);
    if (i0 == i1)
        return block;
    const PpmdRef grown = allocUnits(oldUnits + 1);
    if (grown != 0) {
        std::memcpy(at(grown), at(block), unitsToBytes(oldUnits));
        insertNode(block, i0);
    }
    return grown;
}

PpmdRef PpmdAllocator::shrinkUnits(PpmdRef block, int oldUnits, int newUnits)
{
    const int i0 = unitsToIndex(oldUnits);
    const int i1 = unitsToIndex(newUnits);
    if (i0 == i1)
        return block;
    if (freeList_[i1] != 0) {
        const PpmdRef moved = removeNode(i1);
        std::memcpy(at(moved), at(block), unitsToBytes(newUnits));
        insertNode(block, i0);
        return moved;
    }
    splitBlock(block, i0, i1);
    return block;
}

PpmdRef PpmdAllocator::appendText(std::byte symbol)
{
    // One byte always stays free below the units, whose start the reserve may have lowered.
    if (text_ >= unitsStart_ - 1)
        return 0;
    *at(text_) = symbol;
    return ++text_;
}

} // namespace engine
