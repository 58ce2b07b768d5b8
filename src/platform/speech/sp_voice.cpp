/*
 * Turns a chosen espeak-ng voice and a −10…10 rate into utterances that are queued and played
 * asynchronously. The constructor reads the library's voices, orders them with listRank and wraps
 * each in a VoiceToken, then forwards the SpeechQueue's start, end and mouth-shape signals as its
 * own. Both speak and synthesize go through synthesizeWith, which gets a words-per-minute value
 * and a stretch factor from espeakSpeedForRate, synthesises with the engine, and stretches the
 * sound and its timings when the rate is slower than the library goes. setVoice must be called
 * before speak or synthesize.
 */
#include "platform/speech/sp_voice.h"

#include "platform/audio/time_stretch.h"
#include "platform/platform_error.h"
#include "platform/speech/espeak_engine.h"

#include <QMediaDevices>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Speed for rate 0; espeakSpeedForRate scales it by the rate.
constexpr int kNormalWordsPerMinute = 175;
// Lowest speed asked of the library; any slower rate is reached by stretching the result instead.
constexpr int kSlowestWordsPerMinute = 80;

// Lengthens `audio` by `factor`, moving its timings along.
void stretch(SpeechAudio& audio, double factor)
{
    // Factors of 1 or below leave the audio as it is, so only the slowest rates pay for time
    // stretching.
    if (factor <= 1.0)
        return;
    audio.pcm.samples = stretchTime(audio.pcm.samples, audio.pcm.sampleRate, factor);
    // Mouth-shape times and sentence starts scale by the same factor as the samples so they stay
    // in step; with factor 1.5 a viseme at 400 ms moves to 600 ms.
    for (VisemeEvent& v : audio.visemes) {
        v.positionMs = std::llround(double(v.positionMs) * factor);
        v.durationMs = int(std::lround(v.durationMs * factor));
    }
    for (std::int64_t& ms : audio.sentenceStartsMs)
        ms = std::llround(double(ms) * factor);
}

// `cancelled` may be null, as it is when synthesize calls this on the caller's thread.
SpeechAudio synthesizeWith(const std::string& voice, int rate, const std::string& utf8,
                           const std::atomic<bool>* cancelled)
{
    const EspeakSpeed speed = espeakSpeedForRate(rate);
    SpeechAudio audio = EspeakEngine::instance().synthesize(voice, speed.wordsPerMinute, utf8, cancelled);
    stretch(audio, speed.stretch);
    return audio;
}

// Position of a voice in the list: English, French, Bulgarian, the rest; each language's main
// voice first.
std::pair<int, int> listRank(const EspeakVoiceInfo& v)
{
    const std::string& lang = v.language;
    auto is = [&](std::string_view code) {
        // Matches the exact code or the code followed by '-', so "en" matches "en" and "en-gb" but
        // not "eng".
        return lang == code || (lang.size() > code.size() && lang.starts_with(code) && lang[code.size()] == '-');
    };
    const int group = is("en") ? 0 : is("fr") ? 1 : is("bg") ? 2 : 3;
    const bool main = lang == "en-gb" || lang == "fr-fr" || lang == "bg";
    // Pairs compare group first, then main-before-others; the stable sort keeps the library's
    // order among equal ranks.
    return {group, main ? 0 : 1};
}

} // namespace

EspeakSpeed espeakSpeedForRate(int rate)
{
    // The factor is 3^(rate/10): rate 10 gives 3 (525 wpm), rate −10 gives 1/3 (about 58 wpm).
    const double factor = std::pow(3.0, rate / 10.0);
    const double wpm = kNormalWordsPerMinute * factor;
    if (wpm >= kSlowestWordsPerMinute)
        return {int(std::lround(wpm)), 1.0};
    // Below the floor the library runs at 80 wpm and the stretch makes up the rest: rate −10 gives
    // 58.3 wpm, so 80 and a stretch of about 1.37.
    return {kSlowestWordsPerMinute, kSlowestWordsPerMinute / wpm};
}

SpVoice::SpVoice(QObject* parent) : QObject(parent)
{
    std::vector<EspeakVoiceInfo> voices = EspeakEngine::instance().voices();
    std::stable_sort(voices.begin(), voices.end(),
                     [](const EspeakVoiceInfo& a, const EspeakVoiceInfo& b) { return listRank(a) < listRank(b); });
    for (const EspeakVoiceInfo& v : voices) {
        QMap<QString, QString> attributes;
        attributes["Name"] = QString::fromStdString(v.name);
        attributes["Language"] = QString::fromStdString(v.language);
        // Gender code 1 is male and 2 female; any other value gives an empty attribute.
        attributes["Gender"] = v.gender == 1 ? "Male" : v.gender == 2 ? "Female" : "";
        attributes["Vendor"] = "eSpeak NG";
        tokens_.append(VoiceToken(QString::fromStdString(v.identifier), attributes));
    }
    connect(&queue_, &SpeechQueue::streamStarted, this, &SpVoice::startStream);
    connect(&queue_, &SpeechQueue::streamEnded, this, &SpVoice::endStream);
    connect(&queue_, &SpeechQueue::viseme, this, &SpVoice::viseme);
}

QList<VoiceToken> SpVoice::getVoices() const
{
    return tokens_;
}

void SpVoice::setVoice(const VoiceToken& token)
{
    // contains uses VoiceToken's operator==, which compares ids only, so a token with the same id
    // but other attributes is accepted.
    if (!tokens_.contains(token))
        throw PlatformError("Voice: unknown voice \"" + token.id().toStdString() + "\"");
    voice_ = token;
}

void SpVoice::setRate(int rate)
{
    if (rate < -10 || rate > 10)
        throw PlatformError("Voice: rate " + std::to_string(rate) + " is outside -10..10");
    rate_ = rate;
}

int SpVoice::speak(const QString& text, int flags)
{
    if (!voice_)
        throw PlatformError("Voice: no voice chosen");
    // Purging before enqueueing keeps the new utterance from being dropped; the one playing ends
    // with its streamEnded.
    if (flags & SpeakPurgeBeforeSpeak)
        queue_.purge();
    // Voice, rate and text are copied into the job because it runs later on the worker; a setVoice
    // or setRate after speak does not affect it.
    const std::string voice = voice_->id().toStdString();
    const int rate = rate_;
    std::string utf8 = text.toStdString();
    return queue_.enqueue(
        [voice, rate, utf8 = std::move(utf8)](const std::atomic<bool>& cancelled) {
            return synthesizeWith(voice, rate, utf8, &cancelled);
        },
        QMediaDevices::defaultAudioOutput());
}

int SpVoice::skip(const QString& type, int count)
{
    // The type is compared without regard to case, so "sentence" is accepted too.
    if (type.compare("Sentence", Qt::CaseInsensitive) != 0)
        throw PlatformError("Voice: cannot skip \"" + type.toStdString() + "\", only \"Sentence\"");
    return queue_.skipSentences(count);
}

bool SpVoice::isSpeaking() const
{
    return queue_.isSpeaking();
}

SpeechAudio SpVoice::synthesize(const QString& text) const
{
    if (!voice_)
        throw PlatformError("Voice: no voice chosen");
    // Runs synchronously with no cancellation flag.
    return synthesizeWith(voice_->id().toStdString(), rate_, text.toStdString(), nullptr);
}

} // namespace platform
