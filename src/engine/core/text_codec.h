#pragma once

#include <string>
#include <string_view>

namespace engine {

// The 8-bit text rule of every stored text (STRING fields, settings, grammar): text is held as
// UTF-8 in memory; on disk it is Windows-1251 when every character fits, UTF-8 otherwise.
// Files written on a Bulgarian Windows system read unchanged, and French accents survive.

// Bytes as stored → UTF-8. Valid UTF-8 that is not plain ASCII is taken as it is; anything else
// is read as Windows-1251.
std::string decode8bit(std::string_view stored);

// UTF-8 → bytes to store: Windows-1251 when every character has a code there, else the UTF-8
// unchanged. Invalid UTF-8 is stored as it is.
std::string encode8bit(std::string_view utf8);

// Windows-1251 bytes → UTF-8, always (for data known to be in that code page).
std::string cp1251ToUtf8(std::string_view bytes);

// Unicode code point of one Windows-1251 byte (the unassigned 0x98 gives U+0098).
char32_t cp1251ToCodePoint(unsigned char byte) noexcept;

// True when `bytes` are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF).
bool isValidUtf8(std::string_view bytes);

} // namespace engine
