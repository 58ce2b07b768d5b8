/*
 * Tests SpVoice over espeak-ng: listing and choosing voices, synthesis into PCM with ordered
 * viseme events, the speaking rate, and asynchronous speak with its startStream, viseme and
 * endStream signals, sentence skipping and queue purging. Until a voice is set, speak and
 * synthesize throw. The asynchronous tests drive the event loop through QSignalSpy::wait, since
 * the signals are delivered on the calling thread.
 */
#include "platform/platform_error.h"
#include "platform/speech/sp_voice.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using platform::PlatformError;
using platform::SpVoice;
using platform::VoiceToken;

VoiceToken tokenFor(const SpVoice& voice, const QString& language)
{
    for (const VoiceToken& t : voice.getVoices()) {
        if (t.attribute("Language") == language)
            return t;
    }
    // Records a failure but still returns an empty token, so the calling test carries on.
    ADD_FAILURE() << "no voice for " << language.toStdString();
    return {};
}

TEST(SpVoice, ListsEnglishFrenchAndBulgarianVoicesEnglishFirst)
{
    SpVoice voice;
    const QList<VoiceToken> tokens = voice.getVoices();
    ASSERT_FALSE(tokens.isEmpty());
    // The British English voice is listed first.
    EXPECT_EQ(tokens.front().attribute("Language"), "en-gb");
    for (const QString lang : {"en-us", "fr-fr", "bg"})
        EXPECT_FALSE(tokenFor(voice, lang).attribute("Name").isEmpty()) << lang.toStdString();
}

TEST(SpVoice, NoVoiceUntilSetAndBadSettingsRefused)
{
    SpVoice voice;
    EXPECT_FALSE(voice.voice().has_value());
    EXPECT_THROW(voice.speak("hello"), PlatformError);
    EXPECT_THROW(voice.synthesize("hello"), PlatformError);
    EXPECT_THROW(voice.setVoice(VoiceToken("no/such-voice", {})), PlatformError);
    // Rates outside -10 to 10 are refused.
    EXPECT_THROW(voice.setRate(11), PlatformError);
    EXPECT_THROW(voice.setRate(-11), PlatformError);

    const VoiceToken fr = tokenFor(voice, "fr-fr");
    voice.setVoice(fr);
    EXPECT_EQ(voice.voice(), fr);
    EXPECT_EQ(voice.rate(), 0);
}

TEST(SpVoice, SpeaksIntoBufferWithMouthShapesInOrder)
{
    SpVoice voice;
    voice.setVoice(tokenFor(voice, "en-us"));
    const platform::SpeechAudio audio = voice.synthesize("Bob made a map.");
    EXPECT_EQ(audio.pcm.sampleRate, 22050);
    EXPECT_GT(audio.pcm.durationMs(), 500);

    std::vector<int> spoken; // mouth shapes without the pauses
    std::int64_t last = -1;
    for (const platform::VisemeEvent& v : audio.visemes) {
        // Events come in time order, and each ends within the sound's length plus one millisecond.
        EXPECT_GE(v.positionMs, last);
        EXPECT_GE(v.viseme, 0);
        EXPECT_LE(v.viseme, 21);
        EXPECT_LE(v.positionMs + v.durationMs, audio.pcm.durationMs() + 1);
        last = v.positionMs;
        if (v.viseme != 0)
            spoken.push_back(v.viseme);
    }
    // Each event names the shape that follows it, checked pair by pair.
    for (size_t i = 0; i + 1 < audio.visemes.size(); ++i)
        EXPECT_EQ(audio.visemes[i].nextViseme, audio.visemes[i + 1].viseme);
    // b-aa-b m-ey-d ax m-ae-p: lips closed (21) at every b, m and p.
    EXPECT_EQ(std::count(spoken.begin(), spoken.end(), 21), 5);
    ASSERT_FALSE(spoken.empty());
    EXPECT_EQ(spoken.front(), 21);
    EXPECT_EQ(spoken.back(), 21);
}

TEST(SpVoice, RateChangesTheDuration)
{
    SpVoice voice;
    voice.setVoice(tokenFor(voice, "en-us"));
    const QString text = "The quick brown fox jumps over the lazy dog.";
    auto durationAt = [&](int rate) {
        voice.setRate(rate);
        return double(voice.synthesize(text).pcm.durationMs());
    };
    const double normal = durationAt(0);
    const double slowest = durationAt(-10);
    const double slow = durationAt(-5);
    const double fast = durationAt(5);
    const double fastest = durationAt(10);
    EXPECT_GT(slowest, slow);
    EXPECT_GT(slow, normal);
    EXPECT_GT(normal, fast);
    EXPECT_GT(fast, fastest);
    // A rate of 10 is about three times faster and -10 about three times slower than 0, within 0.6
    // either way.
    EXPECT_NEAR(slowest / normal, 3.0, 0.6);
    EXPECT_NEAR(normal / fastest, 3.0, 0.6);
}

TEST(SpVoice, SpeakReturnsAtOnceAndNotifiesOnTheCallersThread)
{
    SpVoice voice;
    voice.setVoice(tokenFor(voice, "en-us"));
    QSignalSpy started(&voice, &SpVoice::startStream);
    QSignalSpy visemes(&voice, &SpVoice::viseme);
    QSignalSpy ended(&voice, &SpVoice::endStream);
    std::vector<Qt::HANDLE> threads;
    QObject::connect(&voice, &SpVoice::viseme, [&] { threads.push_back(QThread::currentThreadId()); });

    // Each speak returns a distinct request id, and the two requests are queued one after the
    // other.
    const int first = voice.speak(" map");
    const int second = voice.speak(" pop");
    EXPECT_NE(first, second);
    EXPECT_TRUE(voice.isSpeaking());
    EXPECT_EQ(started.count(), 0) << "speak returns before anything is heard";

    QElapsedTimer clock;
    clock.start();
    // Waits up to 10 s in 200 ms slices, running the event loop so both endStream notifications
    // can arrive.
    while (ended.count() < 2 && clock.elapsed() < 10000)
        ended.wait(200);
    ASSERT_EQ(ended.count(), 2);
    // The first signal argument is the request id, and streams start and end in the order they
    // were spoken.
    EXPECT_EQ(started.at(0).at(0).toInt(), first);
    EXPECT_EQ(started.at(1).at(0).toInt(), second);
    EXPECT_EQ(ended.at(0).at(0).toInt(), first);
    EXPECT_FALSE(voice.isSpeaking());
    ASSERT_GT(visemes.count(), 4);
    // Every viseme handler ran on the test's own thread.
    for (Qt::HANDLE t : threads)
        EXPECT_EQ(t, QThread::currentThreadId());
    // Without a sound device the speech runs in real time all the same.
    EXPECT_GE(clock.elapsed(), 300);
}

TEST(SpVoice, SkipSentenceStopsWhatIsSpoken)
{
    SpVoice voice;
    voice.setVoice(tokenFor(voice, "en-us"));
    // Only "Sentence" is accepted as a skip type, and with nothing speaking the count skipped is
    // 0.
    EXPECT_THROW(voice.skip("Word", 1), PlatformError);
    EXPECT_EQ(voice.skip("Sentence", 1), 0) << "nothing to skip";

    const QString text = "This is a long first sentence that takes a while. And here is a second one. And a third.";
    const std::int64_t full = voice.synthesize(text).pcm.durationMs();
    QSignalSpy started(&voice, &SpVoice::startStream);
    QSignalSpy ended(&voice, &SpVoice::endStream);
    voice.speak(text);
    ASSERT_TRUE(started.wait(5000));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(voice.skip("Sentence", 1), 1);
    // The first skip passes one sentence; the huge count then returns 2, the sentences actually
    // left, not the count asked for.
    EXPECT_EQ(voice.skip("Sentence", 2147483647), 2);
    ASSERT_TRUE(ended.count() == 1 || ended.wait(1000));
    // Speech ends in under half the time the whole text takes.
    EXPECT_LT(clock.elapsed(), full / 2);
    EXPECT_FALSE(voice.isSpeaking());
}

TEST(SpVoice, PurgeBeforeSpeakDropsTheQueue)
{
    SpVoice voice;
    voice.setVoice(tokenFor(voice, "en-us"));
    QSignalSpy started(&voice, &SpVoice::startStream);
    QSignalSpy ended(&voice, &SpVoice::endStream);
    voice.speak("one two three four five six seven");
    voice.speak("eight nine ten");
    // The purge comes before the event loop has run, so neither earlier request ever starts and
    // the only startStream carries the id of "hi".
    const int last = voice.speak("hi", platform::SpeakAsync | platform::SpeakPurgeBeforeSpeak);
    while (voice.isSpeaking())
        ended.wait(200);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).toInt(), last);
}

} // namespace
