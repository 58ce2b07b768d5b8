#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "engine/access/database.h"
#include "engine/access/table.h"
#include "platform/character/agent.h"
#include "platform/character/agent_request.h"
#include "platform/character/character.h"
#include "platform/recognition/sp_shared_reco_context.h"
#include "trainer/sapi4_engine.h"
#include "trainer/vokabo_window_controls.h"

class AnswerPictures;
class DataSource;
class IniFile;
class QAbstractButton;
class QComboBox;
class QFileDialog;
class QTimer;
class SpeechOutput;

namespace platform {
class RecoGrammar;
}

// The main practice window ("Vokabo"): it owns the open word file (Database1 and Table1, database
// name "base"), the exercises with their answer checking, the timer, the speech output with its
// voice list, the recognition context of the pronunciation exercise, and the slot for the
// animated character (Agent, Character) that the options window fills. Its controls carry
// their own names (objectName), so other windows and tests find them by name.
//
// Handlers let no exception out: one that reaches a handler's end is shown in the error box
// and the window goes on. Operations called by other windows (openWordFile, readSettings ...)
// throw instead, as documented.
class VokaboWindow : public QWidget {
    Q_OBJECT
public:
    // The start-up of the window: centred on the screen, program folder taken from the
    // executable, voices listed and the first applied, second-generation voices appended, and the
    // recognition context made with `recognition`. A failed step sets sapi5Missing or
    // recognitionMissing and the window goes on without that service.
    explicit VokaboWindow(engine::StorageProvider& storage,
                          const platform::RecognizerSetup& recognition = platform::RecognizerSetup::defaults(),
                          QWidget* parent = nullptr);
    ~VokaboWindow() override;

    // ---- State other windows read -----------------------------------------------------------

    const QString& programDir() const { return programDir_; }
    bool sapi5Missing() const { return sapi5Missing_; }
    bool recognitionMissing() const { return recognitionMissing_; }
    engine::Database& database1() { return database1_; }
    engine::Table& table1() { return table1_; }
    // True while a word table is open.
    bool wordFileOpen() const { return table1_.active(); }
    // The second-generation speech engine the whole program shares.
    Sapi4Engine& sapi4() { return sapi4_; }
    // The recognition context; null when it could not be made.
    platform::SpSharedRecoContext* recoContext() const { return recoContext_.get(); }
    const VokaboWindowControls& controls() const { return c_; }
    SpeechOutput& speech() { return *speech_; }

    // ---- The character, which the options window creates and replaces ------------------------

    platform::Agent* agent() const { return agent_; }
    void setAgent(platform::Agent* agent) { agent_ = agent; }
    platform::Character* character() const { return character_; }
    void setCharacter(platform::Character* character) { character_ = character; }
    // The options window's character list and grammar option, read by the exercises. Without
    // them no character is in use and the grammar file is used.
    void attachOptions(const QComboBox* cbAgents, const QAbstractButton* cbGrammarFile);
    // A character is in use: the control and the character exist and the list is not empty.
    bool characterInUse() const;

    // The windows the buttons "Покажи речника", "Настройки", "Съветник" and "Информация" show.
    void setCompanionWindows(QWidget* about, QWidget* dictionary, QWidget* options, QWidget* advisor);

    // ---- Operations for the other windows ----------------------------------------------------

    // Applies the selected voice-list entry. Throws when the list has entries but none is
    // selected, and what the speech engines throw.
    void cbVoicesChange();

    // Opens the word file `fileName` as the user's choice does: its word table (see
    // wordTableOf), the caption, exercise 0, the scroll bar and the character's "Read". Throws
    // the table engine's errors; no word file is open then.
    void openWordFile(const QString& fileName);

    // The word table of a database file: the table named like the file (without folder and
    // extension) when there is one, otherwise the first table of the file. Throws when the
    // file has no table.
    static QString wordTableOf(engine::DatabaseStorage& file, const QString& fileName);

    // Reads the section "Vokabo" in its order: voice and speed (then the voice is applied), the
    // timer interval, "Запомни" into `cbBookMark`, and, when that is on, the last word file with
    // its position and exercise. The first failing step throws and ends the reading; the
    // values after it keep their defaults. A stored word file that no longer exists gives the
    // message "Файлът NAME не съществува" and the reading goes on.
    void readSettings(const IniFile& settings, QAbstractButton& cbBookMark);

    // Writes the section "Vokabo" in its order: voice, speed, "Запомни" (`bookMark`), interval,
    // and while a word file is open its exercise, database file, table and position. Throws
    // std::runtime_error when the file cannot be written; what was written stays.
    void writeSettings(IniFile& settings, bool bookMark);

    // ---- Handlers (public so that the other windows and the tests can call them) -------------

    // Exercise set-up: `fromAnswer` is true when a right answer moved on (sender Edit1), false
    // when the exercise changed (sender RadioGroup1).
    void radioGroup1Click(bool fromAnswer);
    void refreshMaskedTranslation();
    void timer1Timer();
    void characterRequestComplete(const platform::AgentRequestPtr& request);
    void spSharedRecoContextRecognition(const platform::RecoResult& result);
    // Writes the grammar file for the open word file and loads it (or switches to dictation).
    // Throws when the grammar file cannot be written.
    void setUpGrammar();

    int exercise() const;
    int timerTicks() const { return timerTicks_; }
    bool hideWordPending() const { return hideWordPending_; }
    bool endReached() const { return endReached_; }
    bool answerWrong() const { return answerWrong_; }
    int timerInterval() const;

signals:
    // The button "Запази в потребителския речник" was clicked.
    void sbSaveToDictClicked();
    // The window was closed: the program ends.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpSpeechAndRecognition(const platform::RecognizerSetup& recognition);
    void connectHandlers();
    void centre();

    // Word files.
    void sbtnNewTableClick();
    void sbtnOpenTableClick();
    void createWordFile(const QString& fileName);
    void closeWordFile();
    void openTable(const QString& tableName);
    void reopenWordFile(const IniFile& settings);
    void dbNavigator1Click(int button);
    void scrollBar1Action(int action);
    void scrollBar1Released();
    void moveToScrollPosition(int position);
    void table1AfterScroll();
    void table1AfterEditOrInsert();
    void table1AfterPost();
    void setScrollBar(int minimum, int position, int maximum);

    // Exercises and answers.
    void speakIfAlwaysOn();
    void speakIfMemorising();
    void button14Click();
    void edit1KeyPress();
    void goToNextWord();
    void advance();
    bool characterHas(const QString& animation) const;
    void playCharacter(const QString& animation);

    // Timer and speech.
    void spinEdit1Change(int value);
    void sbtnSpeechClick();
    void showWindow(QWidget* window);

    engine::StorageProvider& storage_;
    QString programDir_;
    VokaboWindowControls c_;
    engine::Database database1_;
    engine::Table table1_{"Table1"};
    DataSource* dataSource1_ = nullptr;
    QTimer* timer1_ = nullptr;
    QFileDialog* openDialog1_ = nullptr;
    QFileDialog* saveDialog1_ = nullptr;
    std::unique_ptr<AnswerPictures> pictures_;

    Sapi4Engine sapi4_;
    std::unique_ptr<SpeechOutput> speech_;
    std::unique_ptr<platform::SpSharedRecoContext> recoContext_;
    std::unique_ptr<platform::RecoGrammar> recoGrammar_;

    QPointer<platform::Agent> agent_;
    QPointer<platform::Character> character_;
    QPointer<const QComboBox> cbAgents_;
    QPointer<const QAbstractButton> cbGrammarFile_;
    QPointer<QWidget> aboutWindow_, dictionaryWindow_, optionsWindow_, advisorWindow_;

    bool sapi5Missing_ = false;
    bool recognitionMissing_ = false;
    platform::AgentRequestPtr restRequest_;
    bool answerWrong_ = false;
    bool endReached_ = false;
    int timerTicks_ = 0;
    bool hideWordPending_ = false;
};
