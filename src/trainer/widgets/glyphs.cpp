/*
 * Resolves the executable's folder and loads named PNG glyphs from its icons/glyphs subfolder.
 */
#include "trainer/widgets/glyphs.h"

#include <QCoreApplication>

QString programDir()
{
    return QCoreApplication::applicationDirPath();
}

QIcon glyph(const QString& name)
{
    return QIcon(programDir() + QStringLiteral("/icons/glyphs/") + name + QStringLiteral(".png"));
}
