#pragma once

#include <QString>
#include <optional>

#include "platform/speech/voice_token.h"

// The entry behind one item of a voice list: which generation of voices it belongs to
// ("SAPI5" for the first, espeak-ng; "SAPI4" for the second, flite), the first-generation
// voice token (none for the second generation), and the voice's position in its own
// generation's enumeration, from 0.
struct SpeechVersion {
    QString version;
    int index = 0;
    std::optional<platform::VoiceToken> token;

    static inline const QString kSapi5 = QStringLiteral("SAPI5");
    static inline const QString kSapi4 = QStringLiteral("SAPI4");
};
