#pragma once

#include <cstddef>
#include <span>

#include "engine/storage/data_types.h"

namespace engine {

// Orders two values of one storage type, each in its in-memory record format (a string value
// may be cut short, as in a stored key; it ends at its first zero character or with the
// span). Returns -1, 0 or 1.
//   CHAR, STRING, BYTES, VARBYTES  the key collation over the 8-bit text (see key_collation.h)
//   WIDECHAR, WIDESTRING           the key collation over the UTF-16 text
//   integer types                  numerically, signed or unsigned as the type is
//   SINGLE, FLOAT, EXTENDED, CURRENCY  numerically as floating point
//   DATE, TIME                     as int32; DATETIME by date, then time
//   LOGICAL                        false before true
// With `partial`, texts compare over as many characters as `a` has. Throws "Unknown DataType:
// '%s'" for the BLOB types and anything outside 1..24.
int compareKeyValues(BaseType type, std::span<const std::byte> a, std::span<const std::byte> b,
                     bool caseInsensitive, bool partial);

// True for the types compareKeyValues orders as 8-bit text.
bool comparesAsText8(BaseType type);

// Length in bytes of the text in `value` (up to its first zero character: one byte for 8-bit
// types, two for wide ones).
std::size_t keyTextLength(BaseType type, std::span<const std::byte> value);

} // namespace engine
