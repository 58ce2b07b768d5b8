/*
 * Tests how the main window's speech output fills its voice list, applies a chosen voice and
 * speed, reports a missing sound output and moves the mouth picture with the spoken visemes. The
 * list holds the SAPI5 voices first and then the SAPI4 modes. Each entry records its generation
 * and its index within that generation.
 */
#include <QComboBox>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

#include "main_window_fixture.h"
#include "platform/audio/audio_devices.h"
#include "platform/speech/sp_voice.h"
#include "trainer/speech_output.h"
#include "trainer/widgets/mouth_view.h"

namespace {

using SpeechOutputTest = MainWindowTest;

TEST_F(SpeechOutputTest, VoiceListHoldsFirstThenSecondGenerationVoices)
{
    ASSERT_FALSE(window->sapi5Missing());
    const SpeechOutput& speech = window->speech();
    const std::vector<SpeechVersion>& entries = speech.entries();
    auto* box = control<QComboBox>("cbVoices");
    // Entry i below sapi5VoiceCount is SAPI5 voice i, named like its token; later entries are
    // SAPI4 with index i minus that count and no token, so with 3 SAPI5 voices entry 5 is SAPI4
    // index 2.
    ASSERT_EQ(static_cast<int>(entries.size()), box->count());
    ASSERT_GT(speech.sapi5VoiceCount(), 0);
    ASSERT_GT(box->count(), speech.sapi5VoiceCount()) << "flite's voices follow";
    const QList<platform::VoiceToken> tokens = speech.voice()->getVoices();
    for (int i = 0; i < box->count(); ++i) {
        const SpeechVersion& e = entries[static_cast<size_t>(i)];
        if (i < speech.sapi5VoiceCount()) {
            EXPECT_EQ(e.version, "SAPI5");
            EXPECT_EQ(e.index, i);
            EXPECT_EQ(box->itemText(i), tokens[i].attribute("Name"));
        } else {
            EXPECT_EQ(e.version, "SAPI4");
            EXPECT_EQ(e.index, i - speech.sapi5VoiceCount());
            EXPECT_FALSE(e.token.has_value());
        }
    }
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(speech.voice()->voice(), tokens[0]) << "the first voice is applied";
    EXPECT_TRUE(window->sapi4().hasCentral());
}

TEST_F(SpeechOutputTest, ChoosingASecondGenerationVoiceSelectsItsMode)
{
    auto* box = control<QComboBox>("cbVoices");
    const int sapi5 = window->speech().sapi5VoiceCount();
    // Picks the third SAPI4 entry; applying it saves a mode whose name is the entry's text and
    // keeps the central object.
    box->setCurrentIndex(sapi5 + 2);
    window->cbVoicesChange();
    ASSERT_TRUE(window->sapi4().savedMode().has_value());
    EXPECT_EQ(window->sapi4().savedMode()->modeName, box->itemText(sapi5 + 2));
    EXPECT_TRUE(window->sapi4().hasCentral());

    box->setCurrentIndex(-1);
    EXPECT_THROW(window->cbVoicesChange(), std::out_of_range) << "a list without a selection cannot be applied";
}

TEST_F(SpeechOutputTest, SpeedSliderSetsTheFirstGenerationRate)
{
    // The slider value becomes the voice's rate unchanged, both at 5 and at -10.
    control<QSlider>("TBSpeed")->setValue(5);
    EXPECT_EQ(window->speech().voice()->rate(), 5);
    control<QSlider>("TBSpeed")->setValue(-10);
    EXPECT_EQ(window->speech().voice()->rate(), -10);
}

TEST_F(SpeechOutputTest, SpeakingWithoutSoundOutputSaysSo)
{
    // Runs only where no wave output device exists; speaking then shows one message and nothing is
    // spoken.
    if (platform::waveOutputDeviceCount() != 0)
        GTEST_SKIP() << "this machine has a sound output";
    openDemo();
    control<QToolButton>("sbtnSpeech")->click();
    EXPECT_EQ(messages.texts, QStringList{QString::fromUtf8("Нямате звукова карта!")});
    EXPECT_FALSE(window->speech().voice()->isSpeaking());
}

TEST_F(SpeechOutputTest, MouthFollowsTheVisemes)
{
    auto* mouth = control<MouthView>("pbMic");
    EXPECT_EQ(mouth->pictures().size(), 16u);
    EXPECT_FALSE(mouth->pictures()[0].isNull()) << "pictures come from the program folder";
    struct Case {
        int viseme, picture;
        std::optional<int> overlay;
    };
    // The last viseme argument picks the picture, and some visemes add an overlay: 7 shows picture
    // 2 with overlay 14 and 17 shows picture 5 with overlay 15, while 0, 8 and 21 have none.
    for (const Case& c : {Case{0, 0, {}}, Case{7, 2, 14}, Case{8, 13, {}}, Case{17, 5, 15}, Case{21, 1, {}}}) {
        emit window->speech().voice()->viseme(1, 0, 50, 0, c.viseme);
        EXPECT_EQ(mouth->picture(), c.picture) << c.viseme;
        EXPECT_EQ(mouth->overlay(), c.overlay) << c.viseme;
    }
}

} // namespace
