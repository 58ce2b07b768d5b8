#pragma once

#include <string_view>

#include "engine/core/collation.h"

namespace engine {

// The order of text values in index keys: the shared Bulgarian collation (core/collation.h),
// the same on every machine, punctuation significant; case-insensitive columns ignore case
// (and only case). Index pages store keys in this order, so changing it means rebuilding the
// indexes. Everything in the storage that orders key text goes through these functions.
//
// The comparisons return -1, 0 or 1. With `partial`, only as many leading characters of both values are
// compared as `a` has. Throw "Unicode is not supported by this system" when the collation
// cannot be set up, and "Unknown return code: %d" when the collator fails.

// 8-bit values as stored (the 8-bit text rule: UTF-8 when valid, otherwise Windows-1251).
int compareKeyText8(std::string_view a, std::string_view b, bool caseInsensitive, bool partial);
// `a` made ready to be compared with many values (the search value of a descent), and the
// comparison of such a value with `b`.
PreparedText prepareKeyText8(std::string_view a, bool caseInsensitive);
int compareKeyText8(const PreparedText& a, std::string_view b, bool partial);
// UTF-16 values.
int compareKeyTextWide(std::u16string_view a, std::u16string_view b, bool caseInsensitive, bool partial);

} // namespace engine
