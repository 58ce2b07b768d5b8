/*
 * Builds the per-user paths by joining strings onto the writable generic data location; only
 * ensureSettingsFolder touches the disk.
 */
#include "trainer/settings_location.h"

#include <QDir>
#include <QStandardPaths>

QString localAppDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString settingsFolder()
{
    return localAppDataFolder() + QStringLiteral("/vokabo");
}

QString settingsFilePath()
{
    return settingsFolder() + QStringLiteral("/vokabo.ini");
}

QString grammarFilePath()
{
    return settingsFolder() + QStringLiteral("/grammar.xml");
}

bool ensureSettingsFolder()
{
    // mkpath also succeeds when the folder is already there.
    return QDir().mkpath(settingsFolder());
}
