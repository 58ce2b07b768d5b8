/*
 * Drives espeak-ng synchronously. synthesize installs a Collector as the process-wide target of
 * the library's callback and runs espeak_Synth. It then turns the collected sample positions into
 * millisecond viseme events and sentence starts. phonemes calls espeak_TextToPhonemes instead and
 * splits its output into names. The mutex serialises voices, synthesize and phonemes, which also
 * share the selected voice through currentVoice_.
 */
#include "platform/speech/espeak_engine.h"

#include "platform/platform_error.h"
#include "platform/speech/phoneme_map.h"

#include <espeak-ng/speak_lib.h>

#include <cstring>

namespace platform {

namespace {

// What one synthesis collects from the library's callback. The engine's lock is held for the
// whole synthesis, so one collector at a time is active.
struct Collector {
    std::vector<std::int16_t> samples;
    struct Phoneme {
        std::int64_t sample;
        int viseme;
    };
    std::vector<Phoneme> phonemes;
    std::vector<std::int64_t> sentenceSamples;
    const std::atomic<bool>* cancelled = nullptr;
};

// The callback gets no pointer of its own, so the target is global. It is set only during
// espeak_Synth, under the engine's lock.
Collector* activeCollector = nullptr;

int onSynth(short* wav, int count, espeak_EVENT* events)
{
    Collector* c = activeCollector;
    // A nonzero return asks espeak-ng to stop, so audio that arrives with no collector ends the
    // synthesis.
    if (!c)
        return 1;
    if (wav && count > 0)
        c->samples.insert(c->samples.end(), wav, wav + count);
    for (espeak_EVENT* e = events; e && e->type != espeakEVENT_LIST_TERMINATED; ++e) {
        if (e->type == espeakEVENT_PHONEME) {
            // The name field is 8 bytes and not terminated when the name fills it.
            const std::string_view name(e->id.string, strnlen(e->id.string, sizeof e->id.string));
            // Only the start position is kept here; durations are worked out from the next phoneme
            // after synthesis.
            c->phonemes.push_back({e->sample, visemeForPhoneme(name)});
        } else if (e->type == espeakEVENT_SENTENCE) {
            c->sentenceSamples.push_back(e->sample);
        }
    }
    // Cancellation is checked once per callback, so it takes effect at the next buffer the library
    // hands over.
    return c->cancelled && c->cancelled->load() ? 1 : 0;
}

std::int64_t toMs(std::int64_t sample, int rate)
{
    // Integer division truncates: 11025 samples at 22050 Hz give 500 ms, and 11 samples give 0 ms.
    return sample * 1000 / rate;
}

} // namespace

EspeakEngine& EspeakEngine::instance()
{
    // As a static local, espeak_Initialize runs only once, even when it failed; the check below
    // then fails on every call.
    static const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                              espeakINITIALIZE_PHONEME_EVENTS | espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0)
        throw PlatformError("espeak-ng: the speech data could not be loaded");
    static EspeakEngine engine(rate);
    return engine;
}

EspeakEngine::EspeakEngine(int sampleRate) : sampleRate_(sampleRate)
{
    espeak_SetSynthCallback(onSynth);
}

std::vector<EspeakVoiceInfo> EspeakEngine::voices() const
{
    std::lock_guard lock(mutex_);
    std::vector<EspeakVoiceInfo> out;
    for (const espeak_VOICE** v = espeak_ListVoices(nullptr); v && *v; ++v) {
        EspeakVoiceInfo info;
        info.identifier = (*v)->identifier ? (*v)->identifier : "";
        info.name = (*v)->name ? (*v)->name : info.identifier;
        // The language list starts with a priority byte before each name.
        if ((*v)->languages && (*v)->languages[0])
            info.language = (*v)->languages + 1;
        info.gender = (*v)->gender;
        out.push_back(std::move(info));
    }
    return out;
}

void EspeakEngine::selectVoice(const std::string& identifier)
{
    // The library is asked only when the voice changes. currentVoice_ is updated only on success,
    // so a failed name is tried again on the next call.
    if (identifier == currentVoice_)
        return;
    if (espeak_SetVoiceByName(identifier.c_str()) != EE_OK)
        throw PlatformError("espeak-ng: no voice \"" + identifier + "\"");
    currentVoice_ = identifier;
}

SpeechAudio EspeakEngine::synthesize(const std::string& identifier, int wordsPerMinute,
                                     std::string_view utf8, const std::atomic<bool>* cancelled)
{
    std::lock_guard lock(mutex_);
    selectVoice(identifier);
    // The rate stays set in the library, so it is set on every call to override the previous
    // caller's value.
    espeak_SetParameter(espeakRATE, wordsPerMinute, 0);

    Collector collector;
    collector.cancelled = cancelled;
    activeCollector = &collector;
    const std::string text(utf8);
    const espeak_ERROR result = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0,
                                             espeakCHARS_UTF8, nullptr, nullptr);
    // The collector is cleared before any throw, so the callback never sees a destroyed collector.
    activeCollector = nullptr;
    if (result != EE_OK)
        throw PlatformError("espeak-ng: synthesis failed");

    SpeechAudio audio;
    audio.pcm.sampleRate = sampleRate_;
    audio.pcm.samples = std::move(collector.samples);
    const auto total = std::int64_t(audio.pcm.samples.size());
    for (size_t i = 0; i < collector.phonemes.size(); ++i) {
        const auto& p = collector.phonemes[i];
        // A phoneme lasts until the next one starts, and the last one until the end of the audio.
        // With phonemes at samples 0 and 2205 and 4410 samples at 22050 Hz, the events are 0 ms
        // for 100 ms and 100 ms for 100 ms; the last event's nextViseme is 0.
        const std::int64_t end = i + 1 < collector.phonemes.size() ? collector.phonemes[i + 1].sample : total;
        VisemeEvent v;
        v.positionMs = toMs(p.sample, sampleRate_);
        // If the next position comes before this one, the clamp keeps the duration from going
        // negative.
        v.durationMs = int(toMs(std::max<std::int64_t>(end - p.sample, 0), sampleRate_));
        v.viseme = p.viseme;
        v.nextViseme = i + 1 < collector.phonemes.size() ? collector.phonemes[i + 1].viseme : 0;
        audio.visemes.push_back(v);
    }
    for (std::int64_t s : collector.sentenceSamples) {
        const std::int64_t ms = toMs(s, sampleRate_);
        // Sentence starts are kept strictly increasing; repeated or earlier positions are dropped.
        if (audio.sentenceStartsMs.empty() || ms > audio.sentenceStartsMs.back())
            audio.sentenceStartsMs.push_back(ms);
    }
    // The list always begins with 0, so the first sentence has a start even when no sentence event
    // came.
    if (audio.sentenceStartsMs.empty() || audio.sentenceStartsMs.front() != 0)
        audio.sentenceStartsMs.insert(audio.sentenceStartsMs.begin(), 0);
    return audio;
}

std::vector<std::string> EspeakEngine::phonemes(const std::string& identifier, std::string_view utf8)
{
    std::lock_guard lock(mutex_);
    selectVoice(identifier);
    const std::string text(utf8);
    // espeak_TextToPhonemes moves the cursor past the text it has read and sets it to null at the
    // end of the text, which ends the loop.
    const void* cursor = text.c_str();
    std::vector<std::string> out;
    while (cursor) {
        // Phoneme names separated by '|', words by blanks.
        const char* chunk = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, int('|') << 8);
        if (!chunk)
            break;
        std::string token;
        auto flush = [&] {
            // Leading stress marks are removed, and tokens starting with "(" or "_" are dropped.
            // For example "'h|@|l|'oU" gives h, @, l, oU.
            while (!token.empty() && (token.front() == '\'' || token.front() == ','))
                token.erase(0, 1);
            if (!token.empty() && token.front() != '(' && token.front() != '_')
                out.push_back(token);
            token.clear();
        };
        for (const char* p = chunk; *p; ++p) {
            if (*p == '|' || *p == ' ' || *p == '\n')
                flush();
            else
                token += *p;
        }
        flush();
    }
    return out;
}

} // namespace platform
