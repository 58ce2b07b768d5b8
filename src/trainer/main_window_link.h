#pragma once

#include <QStringList>

#include "platform/character/agent_request.h"
#include "trainer/word_file_link.h"

class IniFile;
class QAbstractButton;
class QWidget;

namespace platform {
class Agent;
class Character;
class SpSharedRecoContext;
}

// The main window as the options window reaches it: its own settings section, the flags its
// start-up left, and the character that lives in the main window but is made, loaded and
// changed by the options window. The main window implements it (or an adapter over it).
class MainWindowLink : public WordFileLink {
public:
    // The window itself: its outer top left places the character; it owns the character
    // control.
    virtual QWidget& window() = 0;

    // Reads the section "Vokabo" in its order into the main window (voice, speed, interval,
    // "Запомни" into `bookMark`, and when that is on the last word file, its position and
    // exercise). Throws at the first step that fails; the values after it keep their defaults.
    virtual void readSettings(const IniFile& settings, QAbstractButton& bookMark) = 0;
    // Writes the section "Vokabo" in its order, `bookMark` as "Запомни". Throws when the file
    // cannot be written.
    virtual void writeSettings(IniFile& settings, bool bookMark) = 0;

    virtual bool recognitionMissing() const = 0;
    // The recognition context, null when recognition is missing.
    virtual platform::SpSharedRecoContext* recoContext() = 0;

    // The character control "Agent" (null: none). The options window makes it with window()
    // as owner, hands it over here, and destroys it at shut-down.
    virtual platform::Agent* agent() = 0;
    virtual void setAgent(platform::Agent* agent) = 0;
    // The loaded character "Character" the exercises use (null: none).
    virtual void setCharacter(platform::Character* character) = 0;
    // The main window's handler of a finished character request.
    virtual void characterRequestComplete(const platform::AgentRequestPtr& request) = 0;
    // The hidden list "Memo1" of the loaded character's animation names.
    virtual void clearAnimationNames() = 0;
    virtual void appendAnimationNames(const QStringList& names) = 0;
};
