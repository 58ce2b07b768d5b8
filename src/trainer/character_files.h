#pragma once

#include <QString>
#include <QStringList>

// The characters offered: the files "*.acs" of `folder` whose name without the extension is,
// in lower case, "merlin", "peedy" or "genie"; their names as the folder spells them, in the
// order of the folder listing (by name). A missing folder gives an empty list.
QStringList listCharacters(const QString& folder);

// The file of character `name` in `folder`.
QString characterFile(const QString& folder, const QString& name);
