/*
 * Converts field values between the text a caller reads or writes and the bytes a record stores,
 * and lets a Field read and write one slot of its table's current record through those
 * conversions. storedValueFromText chooses by the field's base type: 8-bit text cut to the field
 * size for strings, the native bytes of a parsed number, or the caller's bytes unchanged for
 * memos, BLOBs and raw bytes. textFromStoredValue reverses it. A Field keeps no value of its own:
 * each read goes to the table's current values by index, and each write goes back through
 * Table::setFieldValue.
 */
#include "engine/access/field.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

#include "engine/access/table.h"
#include "engine/core/text_codec.h"
#include "engine/storage/variant.h"

namespace engine {

namespace {

// Packs a number's in-memory bytes into a string exactly the size of its type, so an int16_t
// becomes 2 bytes and a double 8, in the host's byte order.
template <class T>
FieldValue bytesOf(T v)
{
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}

// Leading spaces are skipped, but from_chars must reach the end of the text, so any other leftover
// character makes the whole text invalid; " 42" gives 42 while "42 " and "4x" throw.
std::int64_t parseInteger(const FieldDef& def, const std::string& text)
{
    std::int64_t v = 0;
    const char* b = text.data();
    const char* e = b + text.size();
    while (b < e && *b == ' ')
        ++b;
    const auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e)
        throw std::invalid_argument("'" + text + "' is not a valid value for field '" + def.name + "'");
    return v;
}

} // namespace

FieldValue storedValueFromText(const FieldDef& def, const std::string& text)
{
    switch (def.baseType) {
    case base_type::Char:
    case base_type::String:
        // The cut is made after encoding, so the field size counts encoded bytes; a negative size
        // cuts the value to an empty string.
        return encode8bit(text).substr(0, static_cast<std::size_t>(std::max(def.size, 0)));
    // Each integer type stores exactly its own width, so ShortInt gives 1 byte, SmallInt 2,
    // Integer 4 and LargeInt 8.
    case base_type::ShortInt: return bytesOf(static_cast<std::int8_t>(parseInteger(def, text)));
    case base_type::SmallInt: return bytesOf(static_cast<std::int16_t>(parseInteger(def, text)));
    case base_type::Integer: return bytesOf(static_cast<std::int32_t>(parseInteger(def, text)));
    case base_type::LargeInt: return bytesOf(parseInteger(def, text));
    case base_type::Byte: return bytesOf(static_cast<std::uint8_t>(parseInteger(def, text)));
    case base_type::Word: return bytesOf(static_cast<std::uint16_t>(parseInteger(def, text)));
    case base_type::Cardinal: return bytesOf(static_cast<std::uint32_t>(parseInteger(def, text)));
    case base_type::Logical: {
        // Only these four spellings store true; any other text, such as "yes" or "0", stores false
        // rather than throwing.
        const bool on = text == "1" || text == "True" || text == "true" || text == "TRUE";
        return bytesOf(static_cast<std::uint16_t>(on ? 1 : 0));
    }
    case base_type::Single:
    case base_type::Float:
    case base_type::Currency: {
        std::size_t used = 0;
        double d = 0;
        try {
            // A text stod cannot read throws here; setting used to 0 sends that case to the same
            // invalid-argument error as text with characters left over after the number.
            d = std::stod(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != text.size())
            throw std::invalid_argument("'" + text + "' is not a valid value for field '" + def.name + "'");
        // Single is stored as a 4-byte float, Float and Currency as an 8-byte double.
        return def.baseType == base_type::Single ? bytesOf(static_cast<float>(d)) : bytesOf(d);
    }
    default:
        return text;   // memos, BLOBs and raw bytes keep the caller's bytes
    }
}

std::string textFromStoredValue(const FieldDef& def, const FieldValue& value)
{
    if (!value)
        return {};
    if (def.baseType == base_type::Char || def.baseType == base_type::String)
        return decode8bit(std::string_view(value->data(), strnlen(value->data(), value->size())));
    if (def.isBlob() || def.baseType == base_type::Bytes || def.baseType == base_type::VarBytes ||
        isWideStringType(def.baseType))
        return *value;
    // Remaining types are copied into bytes and formatted by Variant for the base type; Logical is
    // handled first and reads True when either of its first two bytes is non-zero.
    std::vector<std::byte> bytes(value->size());
    std::memcpy(bytes.data(), value->data(), value->size());
    if (def.baseType == base_type::Logical)
        return bytes.size() >= 2 && (bytes[0] != std::byte{0} || bytes[1] != std::byte{0}) ? "True" : "False";
    return Variant(def.baseType, std::move(bytes)).toText();
}

bool Field::isNull() const
{
    return !value().has_value();
}

const FieldValue& Field::value() const
{
    // at() throws when the index lies beyond the current record's values.
    return table_.currentValues().at(index_);
}

std::string Field::asString() const
{
    return textFromStoredValue(def_, value());
}

void Field::setAsString(const std::string& text)
{
    table_.setFieldValue(*this, storedValueFromText(def_, text));
}

void Field::clear()
{
    table_.setFieldValue(*this, std::nullopt);
}

} // namespace engine
