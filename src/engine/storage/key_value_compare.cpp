/*
 * Orders two key values of one storage type by decoding each from its little-endian record bytes.
 * Text types are cut at their first zero character and handed to the key collation. Wide text is
 * first copied into aligned UTF-16 storage. Numeric, date and logical types are read at fixed
 * offsets and compared by value, and any other type throws.
 */
#include "engine/storage/key_value_compare.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/byte_order.h"
#include "engine/core/engine_error.h"
#include "engine/storage/key_collation.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

template <class T>
int order(T x, T y)
{
    // Only operator< is used, so a NaN compares equal to every value. For example, order(NaN, 1.0)
    // returns 0.
    return x < y ? -1 : (y < x ? 1 : 0);
}

template <class T>
int compareAs(std::span<const std::byte> a, std::span<const std::byte> b)
{
    // Both values are read from offset 0, so unaligned record bytes are fine. The spans must hold
    // at least sizeof(T) bytes.
    return order(readLe<T>(a, 0), readLe<T>(b, 0));
}

std::string_view text8(std::span<const std::byte> v)
{
    // The view stops at the first zero byte, or at the end of the span when there is none.
    return {reinterpret_cast<const char*>(v.data()), keyTextLength(base_type::String, v)};
}

// x87 80-bit extended: 64-bit mantissa with explicit integer bit, then sign and 15-bit exponent.
long double extendedValue(std::span<const std::byte> v)
{
    const std::uint64_t mantissa = readLe<std::uint64_t>(v, 0);
    const std::uint16_t signExp = readLe<std::uint16_t>(v, 8);
    const int exponent = signExp & 0x7FFF;
    long double x = exponent == 0x7FFF ? (mantissa << 1 == 0 ? HUGE_VALL : NAN)
                                       : std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
    return (signExp & 0x8000) ? -x : x;
}

// UTF-16 text of a wide value, copied out of the (possibly unaligned) record bytes.
class WideText {
public:
    explicit WideText(std::span<const std::byte> v)
    {
        // n counts UTF-16 units, half the byte length up to the zero pair.
        const std::size_t n = keyTextLength(base_type::WideString, v) / 2;
        char16_t* out = stack_.data();
        // Up to 256 units are copied into the inline array. Longer text goes to the heap string,
        // and the view points at whichever was used.
        if (n > stack_.size()) {
            heap_.resize(n);
            out = heap_.data();
        }
        for (std::size_t i = 0; i < n; ++i)
            out[i] = readLe<std::uint16_t>(v, i * 2);
        view_ = {out, n};
    }
    std::u16string_view view() const { return view_; }

private:
    std::array<char16_t, 256> stack_;
    std::u16string heap_;
    std::u16string_view view_;
};

} // namespace

bool comparesAsText8(BaseType type)
{
    using namespace base_type;
    return type == Char || type == String || type == Bytes || type == VarBytes;
}

std::size_t keyTextLength(BaseType type, std::span<const std::byte> value)
{
    if (isWideStringType(type)) {
        std::size_t i = 0;
        // Bytes are scanned in pairs, so an odd trailing byte is ignored. For example, 5 bytes
        // with no zero pair give a length of 4.
        while (i + 1 < value.size() && (value[i] != std::byte{0} || value[i + 1] != std::byte{0}))
            i += 2;
        return i;
    }
    // Without this guard memchr would get the data pointer of an empty span.
    if (value.empty())
        return 0;
    const void* zero = std::memchr(value.data(), 0, value.size());
    return zero ? static_cast<std::size_t>(static_cast<const std::byte*>(zero) - value.data()) : value.size();
}

int compareKeyValues(BaseType type, std::span<const std::byte> a, std::span<const std::byte> b,
                     bool caseInsensitive, bool partial)
{
    using namespace base_type;
    switch (type) {
    case Char:
    case String:
    case Bytes:
    case VarBytes:
        return compareKeyText8(text8(a), text8(b), caseInsensitive, partial);
    case WideChar:
    case WideString: {
        const WideText x(a);
        const WideText y(b);
        return compareKeyTextWide(x.view(), y.view(), caseInsensitive, partial);
    }
    case ShortInt:
        return compareAs<std::int8_t>(a, b);
    case SmallInt:
        return compareAs<std::int16_t>(a, b);
    case Integer:
    case Date:
    case Time:
        return compareAs<std::int32_t>(a, b);
    case LargeInt:
        return compareAs<std::int64_t>(a, b);
    case Byte:
        return compareAs<std::uint8_t>(a, b);
    case Word:
        return compareAs<std::uint16_t>(a, b);
    case Cardinal:
        return compareAs<std::uint32_t>(a, b);
    case Single:
        return compareAs<float>(a, b);
    case Float:
    case Currency:
        return compareAs<double>(a, b);
    case Extended:
        return order(extendedValue(a), extendedValue(b));
    case DateTime: {
        // DATETIME holds the date as int32 at offset 0 and the time as int32 at offset 4. The time
        // decides only when the dates are equal.
        const int days = compareAs<std::int32_t>(a, b);
        return days != 0 ? days : order(readLe<std::int32_t>(a, 4), readLe<std::int32_t>(b, 4));
    }
    case Logical:
        // Any nonzero 16-bit value counts as true, so two different nonzero values compare equal.
        return order(readLe<std::uint16_t>(a, 0) != 0, readLe<std::uint16_t>(b, 0) != 0);
    default:
        break;
    }
    // Every type not handled above, including the BLOB types, ends here.
    throw EngineError(errc::UnknownDataType, "Unknown DataType: '%s'", std::to_string(type));
}

} // namespace engine
