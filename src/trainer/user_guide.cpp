/*
 * Turns the guide's path into a file URL and hands it to the desktop's handler.
 */
#include "trainer/user_guide.h"

#include <QDesktopServices>
#include <QUrl>

void openUserGuide(const QString& programDir)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(programDir + QStringLiteral("/vokabo.htm")));
}
