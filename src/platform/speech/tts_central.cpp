/*
 * A flite voice whose speed is set by "Spd" control tags and converted at synthesis time into a
 * duration factor of kNormal divided by the speed. Texts go through a SpeechQueue to the
 * destination fixed at construction, and the queue's start and end signals are forwarded; its
 * mouth-shape signal is not.
 */
#include "platform/speech/tts_central.h"

#include "platform/platform_error.h"
#include "platform/speech/control_tags.h"
#include "platform/speech/flite_engine.h"

#include <algorithm>

namespace platform {

namespace {

SpeechAudio synthesizeWith(size_t voice, int speed, const std::string& text)
{
    SpeechAudio audio;
    // Speed 256 gives a factor of 156/256 ≈ 0.61 and 56 gives ≈ 2.79; the clamp in inject keeps
    // the speed from being zero.
    audio.pcm = FliteEngine::instance().synthesize(voice, double(TtsCentral::kNormal) / speed, text);
    // The whole text counts as one sentence starting at 0.
    audio.sentenceStartsMs = {0};
    return audio;
}

} // namespace

TtsCentral::TtsCentral(size_t fliteVoice, QAudioDevice destination, QObject* parent)
    : QObject(parent), voice_(fliteVoice), destination_(std::move(destination))
{
    connect(&queue_, &SpeechQueue::streamStarted, this, &TtsCentral::startStream);
    connect(&queue_, &SpeechQueue::streamEnded, this, &TtsCentral::endStream);
}

void TtsCentral::inject(const QString& tags)
{
    for (const ControlTag& tag : parseControlTags(tags)) {
        if (tag.name.compare("Spd", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const int value = tag.value.toInt(&ok);
        if (!ok)
            throw PlatformError("Control tag: speed \"" + tag.value.toStdString() + "\" is not a number");
        // Later Spd tags in the same string override earlier ones; 300 becomes 256 and 10 becomes
        // 56.
        speed_ = std::clamp(value, kSlowest, kFastest);
    }
}

void TtsCentral::textData(const QString& text)
{
    const size_t voice = voice_;
    const int speed = speed_;
    std::string copy = text.toStdString();
    // Voice and speed are captured when the text is queued; the job ignores its cancellation flag.
    queue_.enqueue([voice, speed, copy = std::move(copy)](const std::atomic<bool>&) {
        return synthesizeWith(voice, speed, copy);
    }, destination_);
}

SpeechAudio TtsCentral::synthesize(const QString& text) const
{
    return synthesizeWith(voice_, speed_, text.toStdString());
}

} // namespace platform
