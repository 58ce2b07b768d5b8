/*
 * Manages one destination, enumerator, saved mode and central. enumerateVoices must come first,
 * since selection and chooseVoice do nothing without an enumerator. Selection creates a missing
 * destination itself.
 */
#include "trainer/sapi4_speech.h"

#include "platform/platform_error.h"

namespace {
// Mode names are kept to the length of the engine's name field.
constexpr qsizetype kModeNameLength = 262;
} // namespace

void Sapi4Speech::createAudioDestination()
{
    destination_ = std::make_unique<platform::AudioDestination>();
}

QStringList Sapi4Speech::enumerateVoices()
{
    enumerator_.reset();
    enumerator_ = std::make_unique<platform::TtsEnumerator>();
    QStringList names;
    enumerator_->reset();
    while (const auto mode = enumerator_->next())
        names << mode->modeName.left(kModeNameLength);
    enumerator_->reset();
    // Rewinding makes next() yield the first mode again; an empty enumeration leaves savedMode_
    // empty.
    savedMode_ = enumerator_->next();
    return names;
}

void Sapi4Speech::selectSavedVoice()
{
    central_.reset();
    if (!enumerator_ || !savedMode_)
        return;
    if (!destination_)
        createAudioDestination();
    // A failed select is swallowed: central_ stays null and speak() does nothing.
    try {
        central_ = enumerator_->select(savedMode_->modeId, *destination_);
    } catch (const platform::PlatformError&) {
        central_.reset();
    }
}

void Sapi4Speech::chooseVoice(int index)
{
    if (!enumerator_)
        return;
    createAudioDestination();
    enumerator_->reset();
    std::optional<platform::TtsModeInfo> mode;
    for (int i = 0; i <= index; ++i) {
        mode = enumerator_->next();
        if (!mode)
            throw platform::PlatformError("No voice mode " + std::to_string(index));
    }
    // Reached only after a complete walk; a throw keeps the previous saved mode.
    savedMode_ = mode;
    selectSavedVoice();
}

void Sapi4Speech::speak(const QString& tags, const QString& text)
{
    if (!central_)
        return;
    central_->inject(tags);
    central_->textData(text);
}

void Sapi4Speech::inject(const QString& tags)
{
    if (central_)
        central_->inject(tags);
}
