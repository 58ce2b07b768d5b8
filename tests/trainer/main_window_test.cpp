/*
 * Tests the main window's layout and starting state, opening word files from memory or through the
 * file dialogs, moving through words with the navigator and scroll bar, and the rule that words
 * are edited only in memorising. Nobody clicks a modal dialog offscreen, so onFileDialog polls for
 * the active one and typeFileName fills it in and accepts it. ScrollState snapshots a scroll bar
 * so it can be compared in one line.
 */
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "engine/access/database.h"
#include "main_window_fixture.h"
#include "message_catcher.h"
#include "trainer/word_table_schema.h"
#include "trainer/widgets/db_navigator.h"
#include "trainer/widgets/db_rich_edit.h"
#include "trainer/widgets/radio_group.h"
#include "word_file_fixture.h"

namespace {

// Runs `act` on the next file dialog that opens (offscreen nobody clicks).
void onFileDialog(std::function<void(QFileDialog&)> act)
{
    // Started before the click that opens the dialog. The timer has no parent and polls every 5 ms
    // until a file dialog is the active modal widget, then deletes itself.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            // Stopped before act, so act runs only once.
            timer->stop();
            timer->deleteLater();
            act(*d);
        }
    });
    timer->start(5);
}

// Types `path` as the file name and accepts, as a user does.
void typeFileName(QFileDialog& d, const QString& path)
{
    // fileNameEdit is the object name Qt gives the file name field of its own file dialog.
    auto* name = d.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    QMetaObject::invokeMethod(&d, "accept");
}

struct ScrollState {
    int minimum, value, maximum;
    bool enabled;
    bool operator==(const ScrollState&) const = default;
};

std::ostream& operator<<(std::ostream& os, const ScrollState& s)
{
    // Prints, for example, "1..4 at 1" or "0..0 at 0 disabled", so a failed comparison is
    // readable.
    return os << s.minimum << ".." << s.maximum << " at " << s.value << (s.enabled ? "" : " disabled");
}

ScrollState scrollState(const QScrollBar* s)
{
    return {s->minimum(), s->value(), s->maximum(), s->isEnabled()};
}

} // namespace

TEST_F(MainWindowTest, ControlsStandAtTheirPlaces)
{
    struct Case {
        const char* name;
        QRect place;
        const char* hint;
    };
    // Each case gives a geometry, which an empty rectangle leaves unchecked, and a tooltip, where
    // an empty hint means none.
    for (const Case& c : {
             Case{"Panel1", {2, 2, 467, 33}, ""},
             Case{"pControl", {2, 35, 467, 33}, ""},
             Case{"Panel3", {4, 69, 467, 41}, ""},
             Case{"Panel2", {2, 113, 320, 295}, ""},
             Case{"pChecks", {292, 4, 169, 24}, "Показва верен/грешен отговор"},
             Case{"ScrollBar1", {5, 18, 313, 16}, ""},
             Case{"RadioGroup1", {328, 115, 128, 192}, ""},
             Case{"pbMic", {328, 313, 128, 128}, ""},
             Case{"Memo1", {328, 313, 128, 126}, ""},
             Case{"Edit1", {2, 414, 320, 25}, "Поле за въвеждане на отговор"},
             Case{"sbtnNewTable", {}, "Създава нов файл с думи"},
             Case{"sbtnOpenTable", {}, "Отваря съществуващ файл с думи"},
             Case{"DBNavigator1", {}, "Навигатор"},
             Case{"sbtnSpeech", {}, "Изговори"},
             Case{"sbtnAlwaysSpeech", {}, "Винаги изговаряй"},
             Case{"Button14", {}, "Покажи значението на думата"},
             Case{"Button13", {}, "Включи таймера"},
             Case{"SpinEdit1", {}, "Интервал на таймера"},
             Case{"cbVoices", {}, "Избор на диктор"},
             Case{"TBSpeed", {}, "Бързина на диктора"},
             Case{"sbDictionary", {}, "Покажи речника"},
             Case{"sbSaveToDict", {}, "Запази в потребителския речник"},
             Case{"sbtnOptions", {}, "Настройки"},
             Case{"sbAnalizator", {}, "Съветник"},
             Case{"spbHelp", {}, "Ръководство на потребителя"},
             Case{"spbInfo", {}, "Информация"},
             Case{"DBRichEdit1", {}, "Чужда дума"},
             Case{"DBRichEdit2", {}, "Значението на думата"},
             Case{"RichEdit1", {}, "Значението на думата"},
         }) {
        QWidget* w = control<QWidget>(c.name);
        // control has already failed the test for a missing control. Skipping avoids using a null
        // pointer.
        if (!w)
            continue;
        if (!c.place.isNull()) {
            EXPECT_EQ(w->geometry(), c.place) << c.name;
        }
        EXPECT_EQ(w->toolTip(), QString::fromUtf8(c.hint)) << c.name;
    }
    EXPECT_EQ(window->size(), QSize(471, 443));
    EXPECT_EQ(control<RadioGroup>("RadioGroup1")->title(), QString::fromUtf8("Упражнения"));
    EXPECT_TRUE(control<QToolButton>("sbtnAlwaysSpeech")->isCheckable());
    EXPECT_TRUE(control<QToolButton>("Button13")->isCheckable());
    EXPECT_FALSE(control<QToolButton>("sbtnSpeech")->icon().isNull()) << "glyphs come from the program folder";
}

TEST_F(MainWindowTest, StartsCentredWithNothingOpen)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = window->frameGeometry();
    // Centred on the primary screen: the frame's left edge is half the screen width minus half the
    // frame width, in integer division, and the top edge likewise.
    EXPECT_EQ(frame.left(), screen.width() / 2 - frame.width() / 2);
    EXPECT_EQ(frame.top(), screen.height() / 2 - frame.height() / 2);
    EXPECT_EQ(window->windowTitle(), "Vokabo");
    EXPECT_EQ(scrollState(control<QScrollBar>("ScrollBar1")), (ScrollState{0, 0, 0, false}));
    EXPECT_EQ(control<QLabel>("Label1")->text(), "0");
    EXPECT_EQ(control<QLabel>("Label2")->text(), QString::fromUtf8("дума 0"));
    EXPECT_EQ(control<QLabel>("Label3")->text(), "0");
    EXPECT_EQ(window->exercise(), 0);
    EXPECT_EQ(window->timerInterval(), 200);
    EXPECT_EQ(control<QSpinBox>("SpinEdit1")->value(), 2);
    EXPECT_TRUE(control<QTextEdit>("RichEdit1")->isHidden());
    EXPECT_TRUE(control<QWidget>("Memo1")->isHidden());
    EXPECT_FALSE(window->wordFileOpen());
    EXPECT_FALSE(window->sapi5Missing());
    EXPECT_TRUE(window->recognitionMissing()) << "these tests start without the recognizer's model";
    EXPECT_EQ(window->programDir(), QCoreApplication::applicationDirPath());
}

TEST_F(MainWindowTest, OpeningShowsTheFirstWordWithCounters)
{
    openDemo();
    EXPECT_EQ(window->windowTitle(), "Vokabo - demo");
    EXPECT_EQ(word(), "house");
    EXPECT_EQ(control<DBRichEdit>("DBRichEdit2")->toPlainText(), QString::fromUtf8("house [haʊs] къща, дом; my house"));
    // The masked view turns each "house" into ~ and drops the bracketed transcription, which
    // leaves two spaces after the first ~.
    EXPECT_EQ(control<QTextEdit>("RichEdit1")->toPlainText(), QString::fromUtf8("~  къща, дом; my ~"));
    EXPECT_EQ(control<QLabel>("Label2")->text(), QString::fromUtf8("дума 1"));
    EXPECT_EQ(control<QLabel>("Label3")->text(), "4");
    // With words open, the bar runs from 1 to the record count, 4, and stands at the current
    // record.
    EXPECT_EQ(scrollState(control<QScrollBar>("ScrollBar1")), (ScrollState{1, 1, 4, true}));
    EXPECT_TRUE(control<DBRichEdit>("DBRichEdit1")->isReadOnly());
    EXPECT_TRUE(control<DBRichEdit>("DBRichEdit2")->isReadOnly());
}

TEST_F(MainWindowTest, OpeningSwitchesToMemorisingAndRunsItsSetUp)
{
    openDemo();
    chooseExercise(2);
    control<QToolButton>("nbNext")->click();
    answer("cat");   // a wrong answer leaves a picture
    ASSERT_EQ(pictures().size(), 1u);
    // Reopening returns to exercise 0, runs its set-up and clears the picture left by the wrong
    // answer.
    openDemo();
    EXPECT_EQ(window->exercise(), 0);
    EXPECT_TRUE(pictures().empty());
    EXPECT_FALSE(control<DBRichEdit>("DBRichEdit1")->isHidden());
    EXPECT_FALSE(control<DBRichEdit>("DBRichEdit2")->isHidden());
    EXPECT_TRUE(control<QTextEdit>("RichEdit1")->isHidden());
}

TEST_F(MainWindowTest, WordTableIsTheOneNamedLikeTheFileElseTheFirst)
{
    engine::Database db("Probe", storage);
    db.setDatabaseName("probe");
    // lesson.abs gets a second table, "Lesson", which must be found regardless of case. other.abs
    // has only "alpha", so the first table is taken.
    for (const auto& [file, expected] : {std::pair{"/words/lesson.abs", "lesson"}, {"/words/other.abs", "alpha"}}) {
        createWordFile(storage, file, "alpha", {});
        db.setDatabaseFileName(file);
        db.open();
        if (std::string(expected) == "lesson") {
            engine::Table t("Probe");
            t.setDatabaseName("probe");
            t.setTableName("Lesson");
            t.fieldDefs = wordTableFields();
            t.createTable();
        }
        EXPECT_EQ(VokaboWindow::wordTableOf(db.storage(), file).toLower(), QString::fromUtf8(expected)) << file;
        db.close();
    }
}

TEST_F(MainWindowTest, FailedOpeningLeavesNoWordFile)
{
    openDemo();
    // A failed open leaves no word file, even though the demo was open before.
    EXPECT_THROW(window->openWordFile("/words/missing.abs"), std::exception);
    EXPECT_FALSE(window->wordFileOpen());
    engine::Database db("Empty", storage);
    db.setDatabaseName("empty");
    db.setDatabaseFileName("/words/empty.abs");
    // This file has no table at all, so opening it throws a message that names the file.
    db.createDatabaseFile();
    try {
        window->openWordFile("/words/empty.abs");
        ADD_FAILURE() << "a file without tables opened";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Файлът /words/empty.abs не съдържа таблица с думи");
    }
    EXPECT_FALSE(window->wordFileOpen());
}

TEST_F(MainWindowTest, OpenDialogOpensTheChosenFileAndCancelChangesNothing)
{
    auto* dialog = window->findChild<QFileDialog*>("OpenDialog1");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), (QStringList{"Word table (*.abs)", "all (*)"}));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    // The open dialog starts in the temp subfolder of the program folder.
    EXPECT_EQ(dialog->directory().absolutePath(), window->programDir() + "/temp");

    // The dialog checks the disk; the word file itself lives in memory under the same name.
    QTemporaryDir folder;
    const QString file = folder.filePath("demo.abs");
    // An empty file on disk satisfies the dialog's ExistingFiles check. The words are read from
    // memory storage under the same path.
    QFile(file).open(QIODevice::WriteOnly);
    createWordFile(storage, file.toStdString(), "demo", kDemoWords);

    openDemo();
    window->controls().DBNavigator1->doAction(DBNavigator::Last);
    // A rejected dialog leaves the open file and its current record, "dog", as they were.
    onFileDialog([](QFileDialog& d) { d.reject(); });
    control<QToolButton>("sbtnOpenTable")->click();
    EXPECT_EQ(word(), "dog");
    EXPECT_EQ(QString::fromStdString(window->database1().databaseFileName()), kDemoFile);

    onFileDialog([file](QFileDialog& d) { typeFileName(d, file); });
    control<QToolButton>("sbtnOpenTable")->click();
    EXPECT_EQ(QString::fromStdString(window->database1().databaseFileName()), file);
    EXPECT_EQ(word(), "house");
}

TEST_F(MainWindowTest, NewWordFileIsCreatedEmptyAndOpened)
{
    QTemporaryDir folder;
    // The typed name has no extension, and the new file gets ".abs" added.
    const QString typed = folder.filePath("animals");
    onFileDialog([typed](QFileDialog& d) {
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        typeFileName(d, typed);
    });
    control<QToolButton>("sbtnNewTable")->click();
    ASSERT_TRUE(window->wordFileOpen());
    EXPECT_EQ(QString::fromStdString(window->database1().databaseFileName()), typed + ".abs");
    EXPECT_EQ(window->windowTitle(), "Vokabo - animals");
    EXPECT_EQ(window->table1().recordCount(), 0);

    // Insert and Post through the navigator add a record to the empty table, and Label3 follows
    // the count.
    window->controls().DBNavigator1->doAction(DBNavigator::Insert);
    window->table1().fieldNamed("word").setAsString("bird");
    window->table1().fieldNamed("transl").setAsString("птица");
    window->controls().DBNavigator1->doAction(DBNavigator::Post);
    EXPECT_EQ(window->table1().recordCount(), 1);
    EXPECT_EQ(control<QLabel>("Label3")->text(), "1");
}

TEST_F(MainWindowTest, NavigatorAndScrollBarMoveThroughTheWords)
{
    openDemo();
    control<QToolButton>("nbNext")->click();
    EXPECT_EQ(word(), "to go");
    EXPECT_EQ(control<QLabel>("Label2")->text(), QString::fromUtf8("дума 2"));
    EXPECT_EQ(control<QTextEdit>("RichEdit1")->toPlainText(), QString::fromUtf8(" отивам, ходя"));

    QScrollBar* bar = control<QScrollBar>("ScrollBar1");
    // While the thumb is held down, no record moves. Releasing it moves to record 4.
    bar->setSliderDown(true);
    bar->setSliderPosition(4);   // dragging the thumb moves nothing
    EXPECT_EQ(word(), "to go");
    bar->setSliderDown(false);   // releasing it does
    EXPECT_EQ(word(), "dog");
    EXPECT_EQ(scrollState(bar), (ScrollState{1, 4, 4, true}));

    // One step down goes back one record, to "cat", the third word.
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(word(), "cat");
    EXPECT_EQ(control<QLabel>("Label2")->text(), QString::fromUtf8("дума 3"));
}

TEST_F(MainWindowTest, EditingOnlyInMemorising)
{
    openDemo();
    auto* word1 = control<DBRichEdit>("DBRichEdit1");
    auto* transl = control<DBRichEdit>("DBRichEdit2");
    // In exercise 0, Edit makes both rich edits writable, and Cancel leaves them writable.
    control<QToolButton>("nbEdit")->click();
    EXPECT_EQ(window->table1().state(), engine::TableState::Edit);
    EXPECT_FALSE(word1->isReadOnly());
    EXPECT_FALSE(transl->isReadOnly());
    control<QToolButton>("nbCancel")->click();
    EXPECT_FALSE(word1->isReadOnly()) << "writable until the next save";

    chooseExercise(1);
    // In exercise 1, Insert is refused with one message, and the table stays browsing with four
    // records.
    control<QToolButton>("nbInsert")->click();
    EXPECT_EQ(messages.texts, QStringList{QString::fromUtf8("Възможно само в упражнение \"Запомняне\"!")});
    EXPECT_EQ(window->table1().state(), engine::TableState::Browse);
    EXPECT_EQ(window->table1().recordCount(), 4);

    chooseExercise(0);
    control<QToolButton>("nbLast")->click();
    control<QToolButton>("nbInsert")->click();
    ASSERT_EQ(window->table1().state(), engine::TableState::Insert);
    word1->setPlainText("bird");
    control<QToolButton>("nbPost")->click();
    EXPECT_EQ(window->table1().recordCount(), 5);
    // Posting makes both edits read-only again and updates the count label, while the scroll bar
    // still starts at 1.
    EXPECT_TRUE(word1->isReadOnly());
    EXPECT_TRUE(transl->isReadOnly());
    EXPECT_EQ(control<QLabel>("Label3")->text(), "5");
    EXPECT_EQ(scrollState(control<QScrollBar>("ScrollBar1")).minimum, 1);
}
