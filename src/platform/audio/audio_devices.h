#pragma once

#include <QAudioDevice>
#include <QByteArray>

namespace platform {

// Number of sound output devices; 0 means no sound card (or no sound server).
int waveOutputDeviceCount();

// The input device with the id `id`, else the default input; a null device when there is none.
QAudioDevice audioInputById(const QByteArray& id);

} // namespace platform
