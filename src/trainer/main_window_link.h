#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>

#include "trainer/word_file_link.h"

class QWidget;

namespace platform {
class Agent;
class Character;
class SpSharedRecoContext;
}

// The main window as the options window reaches it: the controls the settings drive, the word
// file the settings reopen, the flags the start-up left, and the character that lives in the
// main window but is loaded and changed by the options window. The main window implements it.
class MainWindowLink : public WordFileLink {
public:
    // A stored value, read with the control's current value as its default.
    using StoredValue = std::function<int(int current)>;

    // The window itself: its outer top left places the character; it owns the character
    // control.
    virtual QWidget& window() = 0;

    // Voice list "cbVoices": the selected entry (-1: none). Setting it does not apply the
    // voice; an index outside the list leaves no selection.
    virtual int voiceIndex() const = 0;
    virtual void setVoiceIndex(int index) = 0;
    // Speed slider "TBSpeed": setting it applies the speed as the user's move does.
    virtual int speed() const = 0;
    virtual void setSpeed(int position) = 0;
    // Applies the selected voice ("cbVoicesChange"). Throws when none is selected.
    virtual void applyVoice() = 0;
    // Timer interval box "SpinEdit1"; setting it sets the timer's interval.
    virtual int timerInterval() const = 0;
    virtual void setTimerInterval(int value) = 0;

    // The open word file's database file ("Database1"'s file name).
    virtual QString wordDatabaseFileName() const = 0;
    // Reopens the word file of the last run: when `databaseFile` exists, opens its table
    // `tableName`, applies `position` as the current record number and `exercise` as the
    // exercise (each read with the value the opening left as default); otherwise, when the
    // name is not empty, shows "Файлът " + name + " не съществува". Throws the engine's
    // errors of opening.
    virtual void reopenWordFile(const QString& databaseFile, const QString& tableName, const StoredValue& position,
                                const StoredValue& exercise) = 0;

    // Flags the main window's start-up left.
    virtual bool sapi5Missing() const = 0;
    virtual bool recognitionMissing() const = 0;
    // The recognition context, null when recognition is missing.
    virtual platform::SpSharedRecoContext* recoContext() = 0;

    // The character control "Agent": null until created. createAgent makes it with the main
    // window as owner (throws when the character service is missing); freeAgent destroys it.
    virtual platform::Agent* agent() = 0;
    virtual platform::Agent& createAgent() = 0;
    virtual void freeAgent() = 0;
    // The loaded character "Character" the exercises use (null: none).
    virtual void setCharacter(platform::Character* character) = 0;
    // Connects the control's request notifications to the main window's handlers (completion
    // to "CharacterRequestComplete"); connecting again does not double them.
    virtual void hookCharacterNotifications() = 0;
    // The hidden list "Memo1" of the loaded character's animation names.
    virtual void clearAnimationNames() = 0;
    virtual void appendAnimationNames(const QStringList& names) = 0;
};
