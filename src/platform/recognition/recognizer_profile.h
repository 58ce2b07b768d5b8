#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The user's recognizer settings, kept in an INI file beside the user lexicon: the microphone
// (input device id; empty = the default device) and the sensitivity of speech detection.
struct RecognizerProfile {
    static constexpr int kMinSensitivity = 1;
    static constexpr int kMaxSensitivity = 10;
    static constexpr int kDefaultSensitivity = 5;

    QByteArray inputDeviceId;
    int sensitivity = kDefaultSensitivity; // 1 (only loud speech counts) … 10 (the faintest)

    // The speech/noise threshold the decoder uses for this sensitivity: 3.5 at 1, 2.0 at the
    // default 5, 1.1 at 10.
    double vadThreshold() const;

    // The profile in the file at `path`; defaults for what is missing or out of range.
    static RecognizerProfile load(const QString& path);

    // Writes the profile. Throws PlatformError when the file cannot be written.
    void save(const QString& path) const;
};

} // namespace platform
