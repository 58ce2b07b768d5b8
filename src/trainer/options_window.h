#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class DictionaryWindow;
class IniFile;
class MainWindowLink;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace platform {
class Character;
}

// The options window ("Опции настройка"): the recognizer's settings dialogs, the grammar
// option, the choice of the animated character and its switches, and the option to reopen the
// last word file.
//
// Its creation lists the characters (from the program folder's "chars") and loads the first
// into the main window's character control, then opens the settings file and pushes it into
// the main window, itself and the dictionary window. Its destruction lets the character wave
// goodbye and writes everything back, while those windows still exist. The settings file
// stays open in between and is shared with the advisor.
class OptionsWindow : public QWidget {
    Q_OBJECT
public:
    // `settingsFolder` receives "vokabo.ini" (made when missing). `main` and `dictionary`
    // must outlive the window.
    OptionsWindow(MainWindowLink& main, DictionaryWindow& dictionary, const QString& programDir,
                  const QString& settingsFolder, QWidget* parent = nullptr);
    ~OptionsWindow() override;

    // The open settings file.
    IniFile& settings() { return *settings_; }
    // No usable character file was found.
    bool noCharacters() const { return noCharacters_; }
    // The character control exists and the character list is not empty.
    bool characterInUse() const;
    // "Използвай граматичен файл".
    bool grammarFileOn() const;
    // The controls the main window's exercises read: the character list "cbAgents" and the
    // option "cbGrammarFile".
    const QComboBox* characterList() const { return characters_; }
    const QAbstractButton* grammarFileOption() const;

    // How long shut-down waits for the farewell wave, in milliseconds.
    int farewellWaitMs = 3400;

    // Handlers, named after their controls and events.
    void ShowRecognizerDialog(const QString& type, const QString& title);
    void cbAgentsChange();
    void cbMSAgentClick();
    void cbMSAgentSoundClick();
    void btnOKClick();

private:
    void buildControls();
    void startCharacter();
    void hookCharacterNotifications();
    void disableCharacterOptions(const QString& why);
    void readSettings();
    void writeSettings();
    void sayGoodbye();
    platform::Character* character() const;
    QString charactersFolder() const;
    QPoint characterPlace(int below) const;

    MainWindowLink& main_;
    DictionaryWindow& dictionary_;
    QString programDir_;
    std::unique_ptr<IniFile> settings_;
    QString characterName_;
    QMetaObject::Connection requestComplete_;
    bool noCharacters_ = false;

    QPushButton* recognizerButtons_[7] = {};
    QCheckBox* grammarFile_ = nullptr;
    QComboBox* characters_ = nullptr;
    QCheckBox* useCharacter_ = nullptr;
    QCheckBox* characterSound_ = nullptr;
    QLabel* characterError_ = nullptr;
    QCheckBox* bookMark_ = nullptr;
};
