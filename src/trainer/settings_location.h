#pragma once

#include <QString>

// Where the per-user files live: the user's local application-data folder (the generic data
// location, ~/.local/share), its folder "vokabo", and in it the settings file "vokabo.ini" and
// the recognition grammar "grammar.xml". Paths use "/".

// The local application-data folder; empty when the platform names none, so that the paths
// below become "/vokabo/..." at the root.
QString localAppDataFolder();

QString settingsFolder();     // localAppDataFolder() + "/vokabo"
QString settingsFilePath();   // settingsFolder() + "/vokabo.ini"
QString grammarFilePath();    // settingsFolder() + "/grammar.xml"

// Creates settingsFolder() when it does not exist; returns false when it could not.
bool ensureSettingsFolder();
