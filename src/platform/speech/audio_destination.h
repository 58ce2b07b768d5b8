#pragma once

#include <QAudioDevice>

namespace platform {

// Where a second-generation voice plays: the default sound output at the time this object was
// made, or none (a null device: speech then runs silently).
class AudioDestination {
public:
    AudioDestination();

    const QAudioDevice& device() const { return device_; }

private:
    QAudioDevice device_;
};

} // namespace platform
