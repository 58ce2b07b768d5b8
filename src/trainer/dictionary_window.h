#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "trainer/speech_version.h"

class DataSource;
class DBGrid;
class DBNavigator;
class DBRichEdit;
class KlipCBViewer;
class QButtonGroup;
class QComboBox;
class QMenu;
class QSlider;
class QToolButton;
class Sapi4Engine;
class WordFileLink;

namespace platform {
class SpVoice;
}

// The dictionary window ("Речник"): one of three dictionaries open at a time (the user
// dictionary at start), searched as the user types and whenever the clipboard changes; the
// current entry's translation as rich text; entries inserted, edited and deleted through the
// navigator; headwords spoken with a voice of the window's own choice; entries copied into the
// main window's word file and the word file saved into the user dictionary.
//
// It owns the dictionaries' database and table objects ("Database2", "Table2") and its own
// first-generation voice; the second-generation voices are the ones it shares with the main
// window. It lives from start to exit and is only shown and hidden.
class DictionaryWindow : public QWidget {
    Q_OBJECT
public:
    // The dictionaries' files, relative to the program folder, and their messages.
    struct DictionaryFile {
        const char* file;
        const char* failure;
    };
    static const DictionaryFile kUserDictionary;
    static const DictionaryFile kEnglishDictionary;
    static const DictionaryFile kFrenchDictionary;

    // Opens the user dictionary from `programDir` + "/Dictionaries" through `storage` and
    // builds the voice list (voices that cannot be set up are left out silently). `storage`
    // and `sapi4` must outlive the window.
    DictionaryWindow(engine::StorageProvider& storage, const QString& programDir, Sapi4Engine& sapi4,
                     QWidget* parent = nullptr);
    ~DictionaryWindow() override;

    // The main window's word file, for copying entries into it and saving it (null: none).
    void setWordFileLink(WordFileLink* link) { wordFile_ = link; }

    engine::Database& database() { return database_; }
    engine::Table& table() { return table_; }

    // Closes the open dictionary and opens `file` (relative to the program folder); when that
    // fails, shows `failureMessage` and leaves no dictionary open.
    void OpenDictionary(const QString& file, const QString& failureMessage);

    // The main window's "Запази в потребителския речник": switches to the user dictionary
    // (the dictionary buttons stay as they are) and, when a word file is open, releases "Винаги
    // изговаряй" and adds every word of the word file that the user dictionary lacks. Throws
    // the tables' errors.
    void saveWordFile();

    // Settings the options window restores and saves ("Речник").
    int voiceIndex() const;
    // Selects a voice list entry without applying it; an index outside the list leaves no
    // selection.
    void setVoiceIndex(int index);
    int speed() const;
    // Moves the speed slider and applies the speed as the user's move does. Throws when no
    // entry of a non-empty voice list is selected (the slider has moved all the same).
    void setSpeed(int position);

    // Handlers, named after their controls and events.
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void ComboBox1KeyUp();
    void ComboBox1KeyPress(const QString& text);
    void DBGrid1MouseEnter();
    void Vokabo1Click();
    void N1Click();
    // Applies the selected voice. Throws when no entry is selected in a non-empty list.
    void cbVoicesChange();
    // Applies the slider's speed. Throws when no entry is selected in a non-empty list.
    void TBSpeedChange();
    void KlipCBViewer1ClipboardChanged();

signals:
    // The program has drawn the user's attention to a headword found for a copied text.
    void attentionDrawn();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildVoiceList();
    void setEditable(bool editable);
    const SpeechVersion& selectedVoice() const;
    void drawAttention();

    engine::StorageProvider& storage_;
    QString programDir_;
    Sapi4Engine& sapi4_;
    WordFileLink* wordFile_ = nullptr;

    engine::Database database_;
    engine::Table table_{"Table2"};

    std::unique_ptr<platform::SpVoice> voice_;   // "DictionaryVoice"
    std::vector<SpeechVersion> voices_;
    int sapi5VoiceCount_ = 0;

    DataSource* dataSource_ = nullptr;
    QToolButton* speakButton_ = nullptr;
    QSlider* speedSlider_ = nullptr;
    QComboBox* voiceList_ = nullptr;
    DBNavigator* navigator_ = nullptr;
    QComboBox* searchBox_ = nullptr;
    QButtonGroup* dictionaryButtons_ = nullptr;
    DBGrid* grid_ = nullptr;
    DBRichEdit* translation_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    KlipCBViewer* clipboardViewer_ = nullptr;
    QPointer<QWidget> lastActiveWindow_;
};
