#pragma once

#include <QString>
#include <optional>

// Rules of the main window's speech output that need no voice.

// The mouth picture (0..13) drawn for a viseme id 0..21; 0 (resting) for other ids.
int mouthPictureForViseme(int viseme);

// The overlay drawn over mouth picture `picture`: 14 for pictures p with p mod 6 = 2, 15 for
// p mod 6 = 5, none otherwise.
std::optional<int> mouthOverlay(int picture);

// The speed tag sent before each utterance of a second-generation voice: "\Spd=N\" with
// N = slider × 10 + 156 (56 .. 256 for the slider's -10 .. 10).
QString speedTag(int sliderPosition);
