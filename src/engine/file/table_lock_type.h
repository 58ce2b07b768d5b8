#pragma once

#include <array>
#include <cstdint>

namespace engine {

// Kinds of table lock a session can hold. Types 0..5 are lock bytes in the table's locks file
// (at type × N + session, N = the file's session count); type 6 is the file lock itself.
enum class TableLockType : std::uint8_t {
    Open = 0,               // the table is open (not exclusively)
    Read = 1,               // one read operation in multi-user mode
    Write = 2,              // a record edited outside a transaction
    TransactionWrite = 3,   // a record edited inside a transaction
    Commit = 4,             // committing changes made under TransactionWrite
    Record = 5,             // a record lock is held (its id is in the session's slot)
    Exclusive = 6,          // the table is open exclusively
};

inline constexpr int kTableLockTypeCount = 7;

// True when another session holding `held` does not prevent a request for `requested`.
constexpr bool lockTypesCompatible(TableLockType held, TableLockType requested)
{
    constexpr std::array<std::array<bool, kTableLockTypeCount>, kTableLockTypeCount> c{{
        //  0  1  2  3  4  5  6     requested
        {{1, 1, 1, 1, 1, 1, 0}},   // held 0
        {{1, 1, 1, 1, 0, 1, 0}},   // 1
        {{1, 1, 1, 0, 1, 1, 0}},   // 2
        {{1, 1, 0, 0, 0, 1, 0}},   // 3
        {{1, 0, 1, 0, 0, 1, 0}},   // 4
        {{1, 1, 1, 1, 1, 1, 0}},   // 5
        {{0, 0, 0, 0, 0, 0, 0}},   // 6
    }};
    return c[static_cast<std::size_t>(held)][static_cast<std::size_t>(requested)];
}

// True when holding `a` already gives what `b` would: every type compatible with `a` is also
// compatible with `b`.
constexpr bool lockTypeCovers(TableLockType a, TableLockType b)
{
    for (int x = 0; x < kTableLockTypeCount; ++x) {
        const auto t = static_cast<TableLockType>(x);
        if (lockTypesCompatible(a, t) && !lockTypesCompatible(b, t))
            return false;
    }
    return true;
}

} // namespace engine
