/*
 * Maps the sensitivity to a decoder threshold, and keeps the profile in an INI file under the
 * Recognizer group via QSettings.
 */
#include "platform/recognition/recognizer_profile.h"

#include "platform/platform_error.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace platform {

double RecognizerProfile::vadThreshold() const
{
    // Linear pieces through (1, 3.5), (5, 2.0), (10, 1.1).
    const int s = std::clamp(sensitivity, kMinSensitivity, kMaxSensitivity);
    // Two straight lines: s = 3 gives 3.5 − 2 × 0.375 = 2.75, and s = 8 gives 2.0 − 3 × 0.18 =
    // 1.46. Clamping puts out-of-range values at the ends.
    if (s <= kDefaultSensitivity)
        return 3.5 - (s - 1) * (1.5 / 4);
    return 2.0 - (s - kDefaultSensitivity) * (0.9 / 5);
}

RecognizerProfile RecognizerProfile::load(const QString& path)
{
    const QSettings ini(path, QSettings::IniFormat);
    RecognizerProfile p;
    p.inputDeviceId = ini.value("Recognizer/InputDevice").toByteArray();
    bool ok = false;
    const int s = ini.value("Recognizer/Sensitivity", kDefaultSensitivity).toInt(&ok);
    // A value that is not a number, or lies outside 1…10, keeps the default 5.
    if (ok && s >= kMinSensitivity && s <= kMaxSensitivity)
        p.sensitivity = s;
    return p;
}

void RecognizerProfile::save(const QString& path) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue("Recognizer/InputDevice", inputDeviceId);
    ini.setValue("Recognizer/Sensitivity", sensitivity);
    ini.sync();
    if (ini.status() != QSettings::NoError)
        throw PlatformError("Recognizer: cannot write " + path.toStdString());
}

} // namespace platform
