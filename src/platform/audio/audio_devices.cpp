/*
 * Thin lookups over QMediaDevices that count outputs and pick an input by id.
 */
#include "platform/audio/audio_devices.h"

#include <QMediaDevices>

namespace platform {

int waveOutputDeviceCount()
{
    return int(QMediaDevices::audioOutputs().size());
}

QAudioDevice audioInputById(const QByteArray& id)
{
    if (!id.isEmpty()) {
        for (const QAudioDevice& d : QMediaDevices::audioInputs()) {
            if (d.id() == id)
                return d;
        }
    }
    // An empty or unmatched id falls back to the system default.
    return QMediaDevices::defaultAudioInput();
}

} // namespace platform
