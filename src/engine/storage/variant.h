#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/byte_stream.h"
#include "engine/storage/data_types.h"

namespace engine {

// A value in its stored form: storage type, NULL flag, and the bytes of the value in its
// in-memory record format. Used for defaults and check bounds.
class Variant {
public:
    Variant() = default;   // NULL, type 0 (a fresh value)
    Variant(BaseType type, std::vector<std::byte> memoryBytes);

    static Variant ofInt(BaseType type, std::int64_t v);   // integer types 5..11, low bytes
    static Variant ofDouble(BaseType type, double v);      // SINGLE, FLOAT, CURRENCY
    static Variant ofText(BaseType type, std::string_view utf8);   // CHAR/STRING (8-bit rule)

    bool isNull() const { return null_; }
    BaseType baseType() const { return type_; }
    const std::vector<std::byte>& bytes() const { return bytes_; }

    // The value as text, as messages show it ("" for NULL).
    std::string toText() const;

    // Orders two non-NULL values of comparable types (numbers with numbers, texts with texts);
    // nullopt when they cannot be compared.
    std::optional<std::weak_ordering> compare(const Variant& other) const;

    // Stored form: BaseType (uint8), IsNull (0xFF = NULL), then Length (int32) and the bytes.
    void write(ByteWriter& w) const;
    static Variant read(ByteReader& r);

    bool operator==(const Variant&) const = default;

private:
    std::optional<long double> asNumber() const;

    BaseType type_ = 0;
    bool null_ = true;
    std::vector<std::byte> bytes_;
};

} // namespace engine
