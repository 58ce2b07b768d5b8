/*
 * Fills one voice list from two engines: setUpSapi5 appends the first-generation voices, then
 * setUpSapi4 appends the second-generation ones, and entries_ mirrors the list item by item. That
 * order means a list index minus sapi5VoiceCount_ gives the mode number in the shared engine.
 * cbVoicesChange and tbSpeedChange apply the selected entry to its engine, and speak sends the
 * word there.
 */
#include "trainer/speech_output.h"

#include <QComboBox>
#include <QSlider>
#include <limits>
#include <stdexcept>

#include "platform/audio/audio_devices.h"
#include "platform/speech/sp_voice.h"
#include "trainer/message_box.h"
#include "trainer/sapi4_engine.h"

SpeechOutput::SpeechOutput(QComboBox& cbVoices, QSlider& tbSpeed, Sapi4Engine& sapi4)
    : cbVoices_(cbVoices), tbSpeed_(tbSpeed), sapi4_(sapi4)
{
}

SpeechOutput::~SpeechOutput() = default;

void SpeechOutput::setUpSapi5()
{
    voice_ = std::make_unique<platform::SpVoice>();
    const QList<platform::VoiceToken> tokens = voice_->getVoices();
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        entries_.push_back(SpeechVersion{SpeechVersion::kSapi5, static_cast<int>(i), tokens[i]});
        cbVoices_.addItem(tokens[i].attribute(QStringLiteral("Name")));
    }
    // The count is set only when voices were found; with none it stays 0, and second-generation
    // entries then begin at list item 0.
    if (!entries_.empty()) {
        sapi5VoiceCount_ = static_cast<int>(entries_.size());
        cbVoices_.setCurrentIndex(0);
        // The first voice is applied at once, not only when the user picks one.
        cbVoicesChange();
    }
    tbSpeed_.setValue(voice_->rate());
}

void SpeechOutput::setUpSapi4()
{
    try {
        sapi4_.createAudioDestination();
    } catch (const std::exception&) {
        // Without a destination the voices are still listed; they speak nothing.
    }
    try {
        const QStringList names = sapi4_.enumerateVoices();
        for (qsizetype i = 0; i < names.size(); ++i) {
            entries_.push_back(SpeechVersion{SpeechVersion::kSapi4, static_cast<int>(i), std::nullopt});
            cbVoices_.addItem(names[i]);
        }
        // Index 0 is the list's first item overall, which is a first-generation voice when there
        // is one.
        if (cbVoices_.count() > 0)
            cbVoices_.setCurrentIndex(0);
    } catch (const std::exception&) {
        // An enumeration failure skips selection, which needs the enumerator.
        return;
    }
    try {
        sapi4_.selectVoice();
    } catch (const std::exception&) {
        // Without a central the second-generation entries speak nothing.
    }
}

const SpeechVersion* SpeechOutput::selected() const
{
    const int i = cbVoices_.currentIndex();
    // currentIndex() is -1 when nothing is selected.
    if (i < 0 || static_cast<size_t>(i) >= entries_.size())
        return nullptr;
    return &entries_[static_cast<size_t>(i)];
}

const SpeechVersion& SpeechOutput::selectedOrThrow() const
{
    if (const SpeechVersion* e = selected())
        return *e;
    throw std::out_of_range("List index out of bounds (" + std::to_string(cbVoices_.currentIndex()) + ")");
}

void SpeechOutput::stopAndSetRate()
{
    // Asks the voice to skip as many queued sentences as an int can count, then sets the slider's
    // rate.
    voice_->skip(QStringLiteral("Sentence"), std::numeric_limits<int>::max());
    voice_->setRate(tbSpeed_.value());
}

void SpeechOutput::cbVoicesChange()
{
    if (cbVoices_.count() == 0)
        return;
    const SpeechVersion& entry = selectedOrThrow();
    if (entry.version == SpeechVersion::kSapi5) {
        if (!voice_ || !entry.token)
            return;
        voice_->setVoice(*entry.token);
        stopAndSetRate();
    } else if (sapi4_.hasEnumerator()) {
        // With 3 first-generation voices, list item 4 is mode 1.
        sapi4_.chooseVoice(cbVoices_.currentIndex() - sapi5VoiceCount_);
    }
}

void SpeechOutput::tbSpeedChange()
{
    if (cbVoices_.count() == 0)
        return;
    if (selectedOrThrow().version == SpeechVersion::kSapi5 && voice_)
        stopAndSetRate();
}

void SpeechOutput::speak(const QString& word, QWidget* parent)
{
    // Checked first, for either generation.
    if (platform::waveOutputDeviceCount() == 0) {
        showMessage(QStringLiteral("Нямате звукова карта!"), parent);
        return;
    }
    const SpeechVersion* entry = selected();
    if (!entry)
        return;
    // A space is put before the word for both engines.
    const QString text = QLatin1Char(' ') + word;
    if (entry->version == SpeechVersion::kSapi4) {
        try {
            sapi4_.speak(text, tbSpeed_.value());
        } catch (const std::exception&) {
            // The second-generation engine's failures are not reported.
        }
        return;
    }
    if (!voice_)
        showMessage(QStringLiteral("Нужен Ви e SAPI5.x"), parent);
    else if (!voice_->voice())
        showMessage(QStringLiteral("Нужен Ви е Диктор"), parent);
    else
        voice_->speak(text, platform::SpeakAsync);
}
