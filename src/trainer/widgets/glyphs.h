#pragma once

#include <QIcon>
#include <QString>

// The folder of the executable, without a trailing separator: the program folder that holds
// temp/, icons/, Dictionaries/, chars/ and vokabo.htm.
QString programDir();

// The button glyph `name` ("nav_first", "speech" ...) from the program folder's
// icons/glyphs/NAME.png; an empty icon when the file is missing.
QIcon glyph(const QString& name);
