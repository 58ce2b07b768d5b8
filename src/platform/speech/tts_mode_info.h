#pragma once

#include <QString>
#include <QUuid>

namespace platform {

// One mode (voice) of the second-generation engine, as the enumerator hands it out.
struct TtsModeInfo {
    QUuid modeId;     // stable for a voice across runs
    QString modeName; // shown in voice lists, e.g. "Flite kal (US English, male, 8 kHz)"
};

} // namespace platform
