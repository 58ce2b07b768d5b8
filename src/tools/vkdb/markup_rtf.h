#pragma once

#include <string>
#include <string_view>

namespace vkdb {

// The light markup of the word and dictionary sources (data/README.md): "[…]" a transcription,
// kept as plain text; "_…_" italic; "*…*" bold. Markers are not nested and do not stand inside
// a transcription; nothing is escaped.

// True when the UTF-8 text holds a marker or a bracket, so it is to be read as markup.
bool usesMarkup(std::string_view utf8);

// The rich text of a translation written in the markup: a Windows-1251 document with one
// Cyrillic font, italic and bold as {\i …} and {\b …} groups, characters of Windows-1251
// beyond ASCII as \'hh and every other character as \uN? (UTF-16 units, signed). Throws
// std::invalid_argument naming the fault: invalid UTF-8, a marker without its pair, markers
// inside one another or inside a transcription, brackets out of balance.
std::string markupToRtf(std::string_view utf8);

// True when `bytes` are rich text (they start with "{\rtf" after blanks).
bool isRtf(std::string_view bytes);

} // namespace vkdb
