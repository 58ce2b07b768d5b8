/*
 * Builds the list of modes once from flite's voices, each with an id derived by name-based UUID v5
 * so the same voice keeps its id across runs. next walks the list with a cursor that reset
 * rewinds, and select finds a mode by id.
 */
#include "platform/speech/tts_enumerator.h"

#include "platform/platform_error.h"
#include "platform/speech/flite_engine.h"

namespace platform {

namespace {
// Namespace of the mode ids: each is derived from it and the voice's name.
const QUuid kModeNamespace("{6f1c2a64-5d0e-4b8e-9a57-3e2f0c7b9d41}");
}

TtsEnumerator::TtsEnumerator()
{
    for (const FliteVoiceInfo& v : FliteEngine::instance().voices()) {
        const QString name = QString::fromStdString(v.name);
        modes_.push_back({QUuid::createUuidV5(kModeNamespace, "flite/" + name),
                          "Flite " + name + " (" + QString::fromStdString(v.description) + ")"});
    }
}

void TtsEnumerator::reset()
{
    cursor_ = 0;
}

std::optional<TtsModeInfo> TtsEnumerator::next()
{
    if (cursor_ >= modes_.size())
        return std::nullopt;
    return modes_[cursor_++];
}

std::unique_ptr<TtsCentral> TtsEnumerator::select(const QUuid& modeId, const AudioDestination& destination) const
{
    for (size_t i = 0; i < modes_.size(); ++i) {
        // The position in modes_ is used as the flite voice number, which holds because the list
        // is built in the order of voices().
        if (modes_[i].modeId == modeId)
            return std::make_unique<TtsCentral>(i, destination.device());
    }
    throw PlatformError("TTS: unknown mode " + modeId.toString().toStdString());
}

} // namespace platform
