/*
 * Converts field values between their stored form and the text the tool writes and reads.
 * valueFormOf sorts each base type into a form, and textOf and jsonOf render stored values for
 * export and dump. fieldTextOfJson and checkFits turn imported JSON values back into the text a
 * field object takes, and throw std::invalid_argument for values that do not suit the field.
 */
#include "tools/vkdb/field_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "engine/access/field.h"
#include "engine/core/text_codec.h"
#include "engine/storage/data_types.h"

namespace vkdb {

namespace {

namespace bt = engine::base_type;

// Copies at most sizeof(T) bytes into a zero-initialized T, so a short buffer leaves the missing
// bytes zero instead of being read past. The bytes are taken in the machine's native order.
template <class T>
T load(const std::string& bytes)
{
    T v{};
    std::memcpy(&v, bytes.data(), std::min(sizeof v, bytes.size()));
    return v;
}

std::string integerText(engine::BaseType type, const std::string& b)
{
    switch (type) {
    case bt::ShortInt: return std::to_string(load<std::int8_t>(b));
    case bt::SmallInt: return std::to_string(load<std::int16_t>(b));
    case bt::Integer: return std::to_string(load<std::int32_t>(b));
    case bt::LargeInt: return std::to_string(load<std::int64_t>(b));
    case bt::Byte: return std::to_string(load<std::uint8_t>(b));
    case bt::Word: return std::to_string(load<std::uint16_t>(b));
    // Cardinal, and any type not listed, is read as an unsigned 32-bit value.
    default: return std::to_string(load<std::uint32_t>(b));
    }
}

} // namespace

ValueForm valueFormOf(const engine::FieldDef& def)
{
    switch (def.baseType) {
    case bt::Char:
    case bt::String:
    case bt::Memo:
        return ValueForm::Text;
    case bt::ShortInt:
    case bt::SmallInt:
    case bt::Integer:
    case bt::LargeInt:
    case bt::Byte:
    case bt::Word:
    case bt::Cardinal:
        return ValueForm::Integer;
    case bt::Single:
    case bt::Float:
    case bt::Currency:
        return ValueForm::Real;
    case bt::Logical:
        return ValueForm::Logical;
    case bt::Date:
    case bt::Time:
    case bt::DateTime:
        return ValueForm::Other;
    // Every base type not listed, such as BLOBs, falls to Bytes and is carried as its raw stored
    // bytes.
    default:
        return ValueForm::Bytes;
    }
}

std::string textOf(const engine::FieldDef& def, const engine::FieldValue& value)
{
    if (!value)
        return {};
    // Memos are decoded from their 8-bit bytes directly; other text types go through the engine's
    // stored-value conversion.
    if (def.baseType == bt::Memo)
        return engine::decode8bit(*value);
    return engine::textFromStoredValue(def, value);
}

std::string jsonOf(const engine::FieldDef& def, const engine::FieldValue& value)
{
    if (!value)
        return "null";
    switch (valueFormOf(def)) {
    case ValueForm::Text:
        return jsonQuoted(textOf(def, value));
    case ValueForm::Integer:
        return integerText(def.baseType, *value);
    case ValueForm::Real: {
        // A Single is read as a 4-byte float, and the other real types as 8-byte doubles.
        const double d = def.baseType == bt::Single ? load<float>(*value) : load<double>(*value);
        // JSON has no NaN or infinity, so these are written as the strings "nan", "inf" or "-inf".
        if (!std::isfinite(d))
            return jsonQuoted(std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf");
        std::ostringstream s;
        // 17 significant digits are enough for any double to read back unchanged; 0.1 prints as
        // 0.10000000000000001.
        s.precision(17);
        s << d;
        return s.str();
    }
    case ValueForm::Logical:
        // Only the engine's text "True" becomes JSON true; any other text becomes false.
        return engine::textFromStoredValue(def, value) == "True" ? "true" : "false";
    case ValueForm::Other:
        return jsonQuoted(engine::textFromStoredValue(def, value));
    case ValueForm::Bytes:
        break;
    }
    // Only the Bytes form breaks out of the switch, and it is written as a base64 string.
    return jsonQuoted(base64Encode(*value));
}

void checkFits(const engine::FieldDef& def, const std::string& utf8)
{
    // Only STRING and CHAR have a size limit. The length checked is that of the 8-bit encoding,
    // which can differ from the UTF-8 byte count.
    if (def.baseType != bt::String && def.baseType != bt::Char)
        return;
    const std::size_t stored = engine::encode8bit(utf8).size();
    if (stored > static_cast<std::size_t>(def.size))
        throw std::invalid_argument("value of field '" + def.name + "' takes " + std::to_string(stored) +
                                    " bytes; the field holds " + std::to_string(def.size));
}

std::optional<std::string> fieldTextOfJson(const engine::FieldDef& def, const JsonValue& v)
{
    using Kind = JsonValue::Kind;
    if (v.kind == Kind::Null)
        return std::nullopt;
    const auto wrong = [&def](const char* what) {
        return std::invalid_argument("field '" + def.name + "' (" + std::string(engine::dataTypeName(def.dataType)) +
                                     ") cannot take " + what);
    };
    // JSON true and false become the words "true" and "false", so a boolean given to a text field
    // is stored as that word. Numbers and strings keep their own text.
    const std::string literal = v.kind == Kind::True ? "true" : v.kind == Kind::False ? "false" : v.text;
    switch (valueFormOf(def)) {
    case ValueForm::Text:
        if (!engine::isValidUtf8(literal))
            throw wrong("text that is not UTF-8");
        checkFits(def, literal);
        // Memos are handed over already in their 8-bit form; other text fields get the UTF-8 text.
        return def.baseType == bt::Memo ? engine::encode8bit(literal) : literal;
    case ValueForm::Integer:
    case ValueForm::Real:
        // Integer fields take only JSON numbers, while real fields also take a string.
        if (v.kind != Kind::Number && !(valueFormOf(def) == ValueForm::Real && v.kind == Kind::String))
            throw wrong("a value that is not a number");
        return v.text;
    case ValueForm::Logical:
        if (v.kind != Kind::True && v.kind != Kind::False)
            throw wrong("a value that is not true or false");
        return v.kind == Kind::True ? "True" : "False";
    case ValueForm::Bytes:
        if (v.kind != Kind::String)
            throw wrong("a value that is not a base64 string");
        return base64Decode(v.text);
    // Dates and times fall out of the switch and are refused, because the tool writes them but
    // does not read them back.
    case ValueForm::Other:
        break;
    }
    throw wrong("values from a file");
}

} // namespace vkdb
