/*
 * Lists the character files in a folder whose names are among three known characters, and builds
 * the path of a chosen one.
 */
#include "trainer/character_files.h"

#include <QDir>

QStringList listCharacters(const QString& folder)
{
    static const QStringList usable{QStringLiteral("merlin"), QStringLiteral("peedy"), QStringLiteral("genie")};
    QStringList names;
    // Hidden and system files are included; the listing is sorted by name, ignoring case.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.acs")},
                                                          QDir::Files | QDir::Hidden | QDir::System,
                                                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        // completeBaseName drops only the last suffix, so "Merlin.v2.acs" gives "Merlin.v2", which
        // does not match.
        const QString name = file.completeBaseName();
        if (usable.contains(name.toLower()))
            names << name;
    }
    return names;
}

QString characterFile(const QString& folder, const QString& name)
{
    // The path is built without checking that the file exists.
    return folder + u'/' + name + QStringLiteral(".acs");
}
