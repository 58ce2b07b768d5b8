/*
 * Keeps the shared second-generation objects and builds them in order: the audio destination, then
 * the enumerator with its first mode saved, then a central made from that mode and destination,
 * which is all that speak() uses.
 */
#include "trainer/sapi4_engine.h"

#include "platform/platform_error.h"
#include "trainer/speech_output_rules.h"

void Sapi4Engine::createAudioDestination()
{
    // After the reset, a failing construction leaves no destination, so selectVoice then makes no
    // central.
    destination_.reset();
    destination_.emplace();
}

QStringList Sapi4Engine::enumerateVoices()
{
    enumerator_.reset();
    enumerator_ = std::make_unique<platform::TtsEnumerator>();
    QStringList names;
    enumerator_->reset();
    while (const std::optional<platform::TtsModeInfo> mode = enumerator_->next())
        names.append(mode->modeName);
    enumerator_->reset();
    savedMode_ = enumerator_->next();
    return names;
}

void Sapi4Engine::selectVoice()
{
    central_.reset();
    if (!enumerator_ || !savedMode_ || !destination_)
        return;
    central_ = enumerator_->select(savedMode_->modeId, *destination_);
}

void Sapi4Engine::chooseVoice(int index)
{
    if (!enumerator_)
        return;
    createAudioDestination();
    enumerator_->reset();
    std::optional<platform::TtsModeInfo> mode;
    // The loop calls next() index + 1 times, so index 2 takes the third mode; savedMode_ changes
    // only after the walk succeeds.
    for (int i = 0; i <= index; ++i) {
        mode = enumerator_->next();
        if (!mode)
            throw platform::PlatformError("No second-generation voice number " + std::to_string(index));
    }
    savedMode_ = mode;
    selectVoice();
}

void Sapi4Engine::speak(const QString& text, int sliderPosition)
{
    if (!central_)
        return;
    central_->inject(speedTag(sliderPosition));
    central_->textData(text);
}
