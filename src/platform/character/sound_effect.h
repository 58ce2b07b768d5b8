#pragma once

#include "platform/audio/pcm.h"
#include "platform/character/character_definition.h"

namespace platform {

// The sound of `sound`: its tones mixed at `sampleRate`, each sliding from its start to its end
// pitch with a short fade in and out so that it does not click.
Pcm renderSound(const SoundDefinition& sound, int sampleRate = 22050);

} // namespace platform
