/*
 * A typed value with a NULL flag, kept as the little-endian bytes of its memory form. Factories
 * build those bytes from integers, floating values or UTF-8 text. asNumber reads them back as a
 * long double, and toText and compare build on it. write and read use a stream form of type byte
 * and NULL flag, then a length and the bytes when the value is not NULL.
 */
#include "engine/storage/variant.h"

#include <cstring>
#include <sstream>

#include "engine/core/byte_order.h"
#include "engine/core/text_codec.h"

namespace engine {

Variant::Variant(BaseType type, std::vector<std::byte> memoryBytes)
    : type_(type), null_(false), bytes_(std::move(memoryBytes))
{
}

Variant Variant::ofInt(BaseType type, std::int64_t v)
{
    std::vector<std::byte> b(static_cast<std::size_t>(memorySize(type, 0)));
    std::memcpy(b.data(), &v, b.size());   // little-endian: the low bytes
    return Variant(type, std::move(b));
}

Variant Variant::ofDouble(BaseType type, double v)
{
    std::vector<std::byte> b(type == base_type::Single ? 4 : 8);
    if (type == base_type::Single)
        writeLe<float>(b, 0, static_cast<float>(v));
    else
        writeLe<double>(b, 0, v);
    return Variant(type, std::move(b));
}

Variant Variant::ofText(BaseType type, std::string_view utf8)
{
    // Stored in the 8-bit encoding with one zero byte after it, since the vector starts zeroed;
    // toText stops at that byte.
    const std::string stored = encode8bit(utf8);
    std::vector<std::byte> b(stored.size() + 1);
    std::memcpy(b.data(), stored.data(), stored.size());
    return Variant(type, std::move(b));
}

// Each type needs its full width of bytes, else the result is empty, as it is for NULL and for
// types with no case here.
std::optional<long double> Variant::asNumber() const
{
    if (null_)
        return std::nullopt;
    const auto need = [&](std::size_t n) { return bytes_.size() >= n; };
    switch (type_) {
    case base_type::ShortInt:
        return need(1) ? std::optional<long double>(readLe<std::int8_t>(bytes_, 0)) : std::nullopt;
    case base_type::SmallInt:
        return need(2) ? std::optional<long double>(readLe<std::int16_t>(bytes_, 0)) : std::nullopt;
    case base_type::Integer:
    case base_type::Date:
    case base_type::Time:
        return need(4) ? std::optional<long double>(readLe<std::int32_t>(bytes_, 0)) : std::nullopt;
    case base_type::LargeInt:
        return need(8) ? std::optional<long double>(readLe<std::int64_t>(bytes_, 0)) : std::nullopt;
    case base_type::Byte:
        return need(1) ? std::optional<long double>(readLe<std::uint8_t>(bytes_, 0)) : std::nullopt;
    case base_type::Word:
    case base_type::Logical:
        return need(2) ? std::optional<long double>(readLe<std::uint16_t>(bytes_, 0)) : std::nullopt;
    case base_type::Cardinal:
        return need(4) ? std::optional<long double>(readLe<std::uint32_t>(bytes_, 0)) : std::nullopt;
    case base_type::Single:
        return need(4) ? std::optional<long double>(readLe<float>(bytes_, 0)) : std::nullopt;
    case base_type::Float:
    case base_type::Currency:
        return need(8) ? std::optional<long double>(readLe<double>(bytes_, 0)) : std::nullopt;
    // The first int32 counts days and the second milliseconds, so 2 days and 1000 ms give 2 *
    // 86400000 + 1000 = 172801000.
    case base_type::DateTime:
        if (!need(8))
            return std::nullopt;
        return static_cast<long double>(readLe<std::int32_t>(bytes_, 0)) * 86400000.0L +
               readLe<std::int32_t>(bytes_, 4);
    default:
        return std::nullopt;
    }
}

std::string Variant::toText() const
{
    if (null_)
        return {};
    // 8-bit text ends at the first zero byte or at the buffer's end, whichever comes first; wide
    // strings go on to the numeric path.
    if (isStringType(type_) && !isWideStringType(type_)) {
        const auto* p = reinterpret_cast<const char*>(bytes_.data());
        return decode8bit(std::string_view(p, strnlen(p, bytes_.size())));
    }
    const auto n = asNumber();
    if (!n)
        return {};
    switch (type_) {
    case base_type::ShortInt:
    case base_type::SmallInt:
    case base_type::Integer:
    case base_type::LargeInt:
    case base_type::Byte:
    case base_type::Word:
    case base_type::Cardinal:
        // Whole numbers exactly: a double would round LARGEINT values above 2^53.
        return std::to_string(static_cast<std::int64_t>(*n));
    // Other numbers print with 15 significant digits, so a Single holding 0.1f shows
    // 0.100000001490116.
    default: {
        std::ostringstream s;
        s.precision(15);
        s << static_cast<double>(*n);
        return s.str();
    }
    }
}

// NULL on either side gives no ordering, and so does a pair that is neither both numeric nor both
// 8-bit strings. Numbers of different types compare by value, so SmallInt 5 is equivalent to Float
// 5.0. Strings compare character by character on their decoded text.
std::optional<std::weak_ordering> Variant::compare(const Variant& other) const
{
    if (null_ || other.null_)
        return std::nullopt;
    const auto a = asNumber();
    const auto b = other.asNumber();
    if (a && b) {
        if (*a < *b)
            return std::weak_ordering::less;
        return *a > *b ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
    if (isStringType(type_) && isStringType(other.type_) && !isWideStringType(type_) &&
        !isWideStringType(other.type_)) {
        const int c = toText().compare(other.toText());
        return c < 0 ? std::weak_ordering::less
                     : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
    return std::nullopt;
}

void Variant::write(ByteWriter& w) const
{
    w.put<std::uint8_t>(type_);
    w.putFlag(null_);
    if (null_)
        return;
    w.put<std::int32_t>(static_cast<std::int32_t>(bytes_.size()));
    w.putBytes(bytes_);
}

Variant Variant::read(ByteReader& r)
{
    Variant v;
    v.type_ = r.get<std::uint8_t>();
    v.null_ = r.getFlag();
    if (v.null_)
        return v;
    // A negative stored length asks for one byte more than remains, so it cannot become a huge
    // unsigned size.
    const auto len = r.get<std::int32_t>();
    const auto b = r.getBytes(len < 0 ? r.remaining() + 1 : static_cast<std::size_t>(len));
    v.bytes_.assign(b.begin(), b.end());
    return v;
}

} // namespace engine
