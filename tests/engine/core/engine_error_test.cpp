/*
 * Pins the exact what() text of EngineError: the message, then " - Native error: " and the code. A
 * plain message gets the code zero-padded to five digits, a formatted one gets it space-padded.
 * Arguments that do not match their directives leave the format text as written, followed by a
 * fixed note. formatMessage is also checked on its own for width, left-justify, precision, hex,
 * string and percent directives.
 */
#include "engine/core/engine_error.h"

#include <gtest/gtest.h>

using engine::EngineError;

TEST(EngineError, PlainMessageGetsZeroPaddedCode)
{
    const EngineError e(20230, "Database is locked");
    EXPECT_STREQ(e.what(), "Database is locked - Native error: 20230");
    EXPECT_EQ(e.nativeCode(), 20230);
    // With no arguments, 42 is written as 00042.
    EXPECT_STREQ(EngineError(42, "x").what(), "x - Native error: 00042");
}

TEST(EngineError, FormattedMessageGetsSpacePaddedCode)
{
    EXPECT_STREQ(EngineError(10471, "Invalid PageNo = %d", -1).what(),
                 "Invalid PageNo = -1 - Native error: 10471");
    // The same code 42 given with an argument is padded to five places with spaces instead.
    EXPECT_STREQ(EngineError(42, "Page: %d", 7).what(), "Page: 7 - Native error:    42");
    EXPECT_STREQ(EngineError(10470, "Found: '%s', expected: '%s'", "abc", std::string("DEV")).what(),
                 "Found: 'abc', expected: 'DEV' - Native error: 10470");
}

// Too few arguments, or a string for %d or an int for %s, all keep the unformatted text and add
// the note, with the space-padded code.
TEST(EngineError, ArgumentsThatDoNotFitKeepTheFormat)
{
    struct Case {
        const char* what;
        std::string expected;
    };
    for (const Case& c : {
             Case{EngineError(30382, "Unknown Page Type: (%d)", "text").what(),
                  "Unknown Page Type: (%d) Arguments are invalid! - Native error: 30382"},
             Case{EngineError(1, "%d and %d", 5).what(),
                  "%d and %d Arguments are invalid! - Native error:     1"},
             Case{EngineError(1, "%s", 5).what(), "%s Arguments are invalid! - Native error:     1"},
         }) {
        EXPECT_EQ(c.what, c.expected);
    }
}

TEST(EngineError, FormatDirectives)
{
    struct Case {
        std::string_view format;
        std::vector<engine::FormatArg> args;
        std::string expected;
    };
    for (const Case& c : {
             Case{"%5d|%-4d|%.3d", {std::int64_t{7}, std::int64_t{8}, std::int64_t{9}}, "    7|8   |009"},
             Case{"%x %s %%", {std::int64_t{255}, std::string("ok")}, "ff ok %"},
             Case{"%.2f", {2.5}, "2.50"},
         }) {
        // ok starts false, so the check proves that formatMessage itself sets it when every
        // directive finds its argument.
        bool ok = false;
        EXPECT_EQ(engine::formatMessage(c.format, c.args, ok), c.expected) << c.format;
        EXPECT_TRUE(ok) << c.format;
    }
}
