#pragma once

#include <QString>

// Opens the user guide, "vokabo.htm" in `programDir`, in the desktop's browser. The result is
// not checked: a missing file or browser leaves the program as it was.
void openUserGuide(const QString& programDir);
