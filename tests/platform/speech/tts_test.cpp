/*
 * Tests the speech layer: parsing of backslash-delimited control tags, walking and selecting
 * text-to-speech modes, and how a selected central object reacts to speed tags and to asynchronous
 * text. Each test builds its own enumerator and reaches a central object only through next() and
 * select() with a mode id.
 */
#include "platform/platform_error.h"
#include "platform/speech/control_tags.h"
#include "platform/speech/tts_enumerator.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using platform::PlatformError;

TEST(ControlTags, ParsesTagsAndRefusesOtherText)
{
    // Adjacent tags need no separator between their backslashes, and blanks around the whole
    // string are allowed, so this gives "Spd" with value "56" and then "Vol".
    const auto tags = platform::parseControlTags(" \\Spd=56\\\\Vol=100\\ ");
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_EQ(tags[0].name, "Spd");
    EXPECT_EQ(tags[0].value, "56");
    EXPECT_EQ(tags[1].name, "Vol");
    EXPECT_TRUE(platform::parseControlTags("").empty());
    // Each refused input lacks a closing backslash, a value or a name, or has non-tag text after
    // the tags, and each must throw PlatformError.
    for (const char* bad : {"Spd=56", "\\Spd=56", "\\Spd\\", "\\=5\\", "\\Spd=5\\ hello"})
        EXPECT_THROW(platform::parseControlTags(bad), PlatformError) << bad;
}

TEST(TtsEnumerator, WalksFlitesVoicesAndSelectsByModeId)
{
    platform::TtsEnumerator enumerator;
    std::vector<platform::TtsModeInfo> modes;
    while (auto m = enumerator.next())
        modes.push_back(*m);
    // The enumerator is expected to offer exactly five modes and return an empty optional after
    // the last.
    ASSERT_EQ(modes.size(), 5u);
    EXPECT_TRUE(modes[0].modeName.startsWith("Flite kal")) << modes[0].modeName.toStdString();
    enumerator.reset();
    EXPECT_EQ(enumerator.next()->modeId, modes[0].modeId) << "reset starts again";
    // A fresh enumerator gives the same first id, so an id can be kept and passed to select()
    // later.
    EXPECT_EQ(platform::TtsEnumerator().next()->modeId, modes[0].modeId) << "ids are stable";

    const platform::AudioDestination destination;
    EXPECT_NE(enumerator.select(modes[4].modeId, destination), nullptr);
    // A random UUID matches no mode, so select() throws rather than returning null.
    EXPECT_THROW(enumerator.select(QUuid::createUuid(), destination), PlatformError);
}

TEST(TtsCentral, SpeedTagSetsTheDuration)
{
    platform::TtsEnumerator enumerator;
    const auto central = enumerator.select(enumerator.next()->modeId, platform::AudioDestination());
    const QString text = " The quick brown fox.";
    // Each call injects its tag and then synthesizes the same text, so only the speed differs
    // between the measured durations.
    auto durationAt = [&](const char* tag) {
        central->inject(tag);
        return double(central->synthesize(text).pcm.durationMs());
    };
    const double slow = durationAt("\\Spd=56\\");
    const double normal = durationAt("\\Spd=156\\");
    const double fast = durationAt("\\Spd=256\\");
    EXPECT_GT(slow, normal * 2);
    EXPECT_LT(fast, normal * 0.75);
    // 999 is past the fastest speed, so it is clamped and gives the same duration as 256; the
    // check on speed() below relies on this.
    EXPECT_EQ(durationAt("\\Spd=999\\"), fast) << "brought to the fastest";
    EXPECT_THROW(central->inject("\\Spd=fast\\"), PlatformError);
    EXPECT_EQ(central->speed(), platform::TtsCentral::kFastest) << "a refused tag changes nothing";
}

TEST(TtsCentral, TextDataSpeaksAsynchronously)
{
    platform::TtsEnumerator enumerator;
    const auto central = enumerator.select(enumerator.next()->modeId, platform::AudioDestination());
    // The spy is attached before textData() so that an endStream emitted during speaking is
    // recorded.
    QSignalSpy ended(central.get(), &platform::TtsCentral::endStream);
    central->inject("\\Spd=256\\");
    central->textData(" yes");
    EXPECT_TRUE(central->isSpeaking());
    // textData() returns while still speaking; wait() runs the event loop for up to five seconds
    // until endStream arrives.
    ASSERT_TRUE(ended.wait(5000));
    EXPECT_FALSE(central->isSpeaking());
}

} // namespace
