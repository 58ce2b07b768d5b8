#pragma once

#include "platform/speech/audio_destination.h"
#include "platform/speech/tts_central.h"
#include "platform/speech/tts_mode_info.h"

#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Walks through the modes (voices) of the second-generation engine, flite, and selects one into
// a TtsCentral.
class TtsEnumerator {
public:
    // Throws PlatformError when flite has no voice.
    TtsEnumerator();

    // Starts the walk again at the first mode.
    void reset();

    // The next mode, or none after the last.
    std::optional<TtsModeInfo> next();

    // A central speaking with mode `modeId` to `destination`. Throws PlatformError for an
    // unknown mode id.
    std::unique_ptr<TtsCentral> select(const QUuid& modeId, const AudioDestination& destination) const;

private:
    std::vector<TtsModeInfo> modes_;
    size_t cursor_ = 0;
};

} // namespace platform
