/*
 * Takes the default output once; a later change of the system default does not affect this object.
 */
#include "platform/speech/audio_destination.h"

#include <QMediaDevices>

namespace platform {

AudioDestination::AudioDestination() : device_(QMediaDevices::defaultAudioOutput()) {}

} // namespace platform
