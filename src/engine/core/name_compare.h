#pragma once

#include <string>
#include <string_view>

namespace engine {

// Names of tables, fields, indexes and constraints compare without regard to case: both sides
// are upper-cased letter by letter (Latin, Latin-1 and Cyrillic letters), in the 8-bit text
// rule's decoding.
std::string upperName(std::string_view name);
bool namesEqual(std::string_view a, std::string_view b);

} // namespace engine
