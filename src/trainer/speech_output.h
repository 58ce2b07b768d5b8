#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "trainer/speech_version.h"

class QComboBox;
class QSlider;
class QWidget;
class Sapi4Engine;

namespace platform {
class SpVoice;
}

// The main window's speech output: its own first-generation voice, the entries of its voice
// list (first-generation voices, then second-generation ones), the speed slider, and speaking
// the current word. The second-generation engine is the program's shared one.
class SpeechOutput {
public:
    SpeechOutput(QComboBox& cbVoices, QSlider& tbSpeed, Sapi4Engine& sapi4);
    ~SpeechOutput();

    // Start-up: creates the voice, lists its voices, selects and applies the first, and sets
    // the slider to the voice's rate. Throws PlatformError on any failure.
    void setUpSapi5();

    // Start-up: a new audio destination, the second-generation voices appended to the list,
    // the list showing its first entry, and the first mode selected. Each step fails silently.
    void setUpSapi4();

    // Applies the selected entry. Does nothing with an empty list; throws std::out_of_range
    // when the list has entries but none is selected, and what the engines throw.
    void cbVoicesChange();

    // Applies the slider to a selected first-generation voice (the second generation gets the
    // speed with every utterance). Throws like cbVoicesChange.
    void tbSpeedChange();

    // Speaks `word` with the selected voice: "Нямате звукова карта!" without an output device;
    // for a first-generation entry "Нужен Ви e SAPI5.x" without the voice component and
    // "Нужен Ви е Диктор" when it has no voice. Messages go to a box over `parent`. Nothing is
    // spoken without a selected entry; second-generation failures are ignored.
    void speak(const QString& word, QWidget* parent);

    platform::SpVoice* voice() const { return voice_.get(); }
    int sapi5VoiceCount() const { return sapi5VoiceCount_; }
    const std::vector<SpeechVersion>& entries() const { return entries_; }

private:
    const SpeechVersion* selected() const;
    const SpeechVersion& selectedOrThrow() const;
    void stopAndSetRate();

    QComboBox& cbVoices_;
    QSlider& tbSpeed_;
    Sapi4Engine& sapi4_;
    std::unique_ptr<platform::SpVoice> voice_;
    std::vector<SpeechVersion> entries_;   // one per list item, in list order
    int sapi5VoiceCount_ = 0;
};
