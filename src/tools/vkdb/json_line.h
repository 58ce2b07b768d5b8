#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vkdb {

// One value of a flat JSON object: a string (UTF-8), a number (its text as written), true,
// false or null. Nested objects and arrays are not values here.
struct JsonValue {
    enum class Kind { String, Number, True, False, Null };
    Kind kind = Kind::Null;
    std::string text;   // the string's content or the number's spelling
};

// The members of one JSON object, in the order written.
using JsonObject = std::vector<std::pair<std::string, JsonValue>>;

// Reads a line holding one JSON object whose values are strings, numbers, true, false or null.
// Throws std::invalid_argument naming the fault and its column.
JsonObject parseJsonObjectLine(std::string_view line);

// `utf8` as a JSON string literal, quotes included; control characters and characters that
// are not valid UTF-8 are escaped (bytes that are not UTF-8 as \u00XX of their Latin-1 value).
std::string jsonQuoted(std::string_view utf8);

// Base64 (RFC 4648, with padding) of `bytes`, and back; decoding throws std::invalid_argument
// for text that is not base64.
std::string base64Encode(std::string_view bytes);
std::string base64Decode(std::string_view text);

} // namespace vkdb
