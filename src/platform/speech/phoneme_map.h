#pragma once

#include <string_view>
#include <vector>

namespace platform {

// How espeak-ng's phoneme names (its ASCII mnemonics, e.g. "aI", "tS", "@L") relate to the
// 39 ARPAbet phones of the en-us recognition model and to the 22 mouth-shape ids.
//
// Returns the ARPAbet phones (upper case, without stress digits) that approximate `phoneme`:
// usually one, two for r-coloured vowels and syllabic consonants, none for pauses, stress
// marks and the glottal stop. Names with modifiers not in the table ("a#", "t2", "n^") fall
// back to their base name; vowels and consonants of French and Bulgarian map to their nearest
// English phone.
std::vector<std::string_view> arpabetForPhoneme(std::string_view phoneme);

// Returns the mouth-shape id 0…21 of an ARPAbet phone ("AE" → 1, "P" → 21); 0 for silence and
// anything unknown.
int visemeForArpabet(std::string_view phone);

// Returns the mouth-shape id of an espeak-ng phoneme: that of its first ARPAbet phone, 0 when it
// has none (pauses).
int visemeForPhoneme(std::string_view phoneme);

// True when `phone` is one of the recognition model's phones (ARPAbet, upper case) or "SIL".
bool isArpabetPhone(std::string_view phone);

} // namespace platform
