#pragma once

#include <QStringList>

// Which optional components the start-up found missing.
struct MissingComponents {
    bool speechOutput = false;    // first-generation voices could not be set up
    bool recognition = false;     // the recognizer could not be set up
    bool characters = false;      // no character file was found

    bool any() const { return speechOutput || recognition || characters; }
};

// The advisor's lines, exactly as it shows them.
QStringList advisorLines(const MissingComponents& missing);

// The advisor shows itself at start when something is missing and the user has not asked
// ("Не показвай повече съветника.") to keep it hidden.
bool advisorShowsAtStart(const MissingComponents& missing, bool dontShowChecked);
