/*
 * Checks that Variant::toText prints each integer kind exactly, down to the last digit and the
 * minimum 64-bit value, and that a float and a default Variant print as shown.
 */
#include "engine/storage/variant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace engine {
namespace {

TEST(Variant, TextOfNumbersIsExact)
{
    struct Case {
        Variant value;
        std::string text;
    };
    for (const Case& c : {
             // This is 2^53 + 1, which no double holds exactly.
             Case{Variant::ofInt(base_type::LargeInt, 9007199254740993LL), "9007199254740993"},
             Case{Variant::ofInt(base_type::LargeInt, INT64_MIN), "-9223372036854775808"},
             Case{Variant::ofInt(base_type::Cardinal, 4294967295LL), "4294967295"},
             Case{Variant::ofInt(base_type::ShortInt, -5), "-5"},
             Case{Variant::ofDouble(base_type::Float, 1.5), "1.5"},
             Case{Variant(), ""},
         })
        EXPECT_EQ(c.value.toText(), c.text);
}

} // namespace
} // namespace engine
