/*
 * Tests the dictionary window over in-memory dictionary files under "/vokabo/Dictionaries", with a
 * fake main window as the word-file link. Speed buttons choose the dictionary, the search box's
 * line edit searches at each key release, clipboard changes start a copied-text lookup, and the
 * grid, rich edit and navigator follow the window's table. Controls are found by object name, so
 * those names are part of what is tested.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "engine/access/memory_storage.h"
#include "fake_main_window.h"
#include "message_catcher.h"
#include "trainer/dictionary_window.h"
#include "trainer/sapi4_engine.h"
#include "trainer/widgets/db_grid.h"
#include "trainer/widgets/db_navigator.h"
#include "trainer/widgets/db_rich_edit.h"
#include "word_file_fixture.h"

namespace {

const QString kProgramDir = QStringLiteral("/vokabo");

// The dictionary window over in-memory dictionaries in "/vokabo/Dictionaries": the user
// dictionary and the English one; the French one is missing.
class DictionaryWindowTest : public testing::Test {
protected:
    // Both files must exist before the window is built, because it opens the user dictionary
    // straight away; the French file is never written, so its button gives the missing-dictionary
    // message.
    DictionaryWindowTest()
    {
        createDictionaryFile(provider, "/vokabo/Dictionaries/Dictionary.ABS",
                             {{"house", "{\\rtf1 къща}"}, {"cat", "котка"}});
        createDictionaryFile(provider, "/vokabo/Dictionaries/eng-bul-eng.ABS",
                             {{"apple", "ябълка"}, {"home", "дом"}, {"house", "къща"}, {"jump", "скачам"},
                              {"zoo", "зоопарк"}});
        window = std::make_unique<DictionaryWindow>(provider, kProgramDir, sapi4);
        window->setWordFileLink(&main);
    }

    ~DictionaryWindowTest() override { window.reset(); }

    template <class T>
    T* control(const char* name)
    {
        // On a miss the failed expectation is recorded and null is returned.
        T* c = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    std::string headword() { return window->table().fieldNamed("word").asString(); }
    QLineEdit* searchBox() { return control<QComboBox>("ComboBox1")->lineEdit(); }
    void chooseEnglish() { control<QToolButton>("SpeedButton3")->click(); }

    engine::MemoryStorageProvider provider;
    Sapi4Engine sapi4;
    FakeMainWindow main{provider};
    std::unique_ptr<DictionaryWindow> window;
};

} // namespace

TEST_F(DictionaryWindowTest, OpensTheUserDictionaryWithItsButtonDown)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Речник"));
    EXPECT_TRUE(window->table().active());
    EXPECT_EQ(window->database().databaseFileName(), "/vokabo/Dictionaries/Dictionary.ABS");
    EXPECT_TRUE(control<QToolButton>("SpeedButton2")->isChecked());
    // The user dictionary holds "house" and "cat"; its index puts "cat" first.
    EXPECT_EQ(headword(), "cat");   // the first headword in index order
    EXPECT_TRUE(control<DBGrid>("DBGrid1")->isReadOnly());
    EXPECT_TRUE(control<DBRichEdit>("DBRichEdit1")->isReadOnly());
    EXPECT_EQ(control<QSlider>("TBSpeed")->minimum(), -10);
    EXPECT_EQ(control<QSlider>("TBSpeed")->maximum(), 10);
}

TEST_F(DictionaryWindowTest, SearchesAtEveryKeyRelease)
{
    chooseEnglish();
    struct Step {
        const char* typed;
        const char* lands;
    };
    // Each release searches the whole text so far, in lower case: "h" and "ho" land on "home",
    // "hou" on "house", and "houx" matches nothing and lands on the following headword "jump".
    for (const Step s : {Step{"H", "home"}, Step{"O", "home"}, Step{"U", "house"}, Step{"x", "jump"}}) {
        QTest::keyClicks(searchBox(), QString::fromLatin1(s.typed));
        EXPECT_EQ(headword(), s.lands) << "after " << s.typed;
    }
    EXPECT_EQ(searchBox()->text(), QStringLiteral("HOUx"));
    QTest::keyClick(searchBox(), Qt::Key_Backspace);
    EXPECT_EQ(headword(), "house");
    EXPECT_EQ(control<DBRichEdit>("DBRichEdit1")->toPlainText(), QStringLiteral("къща"));
    // "house" is the third of apple, home, house, so its grid row is 2.
    EXPECT_EQ(control<DBGrid>("DBGrid1")->currentIndex().row(), 2);
}

TEST_F(DictionaryWindowTest, EnterAddsTheSearchTextToTheHistoryEveryTime)
{
    QTest::keyClicks(searchBox(), "cat");
    // Return appends the text each time without removing duplicates, so two presses give two
    // items.
    QTest::keyClick(searchBox(), Qt::Key_Return);
    QTest::keyClick(searchBox(), Qt::Key_Return);
    auto* box = control<QComboBox>("ComboBox1");
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(0), "cat");
    EXPECT_EQ(box->itemText(1), "cat");
}

TEST_F(DictionaryWindowTest, MissingDictionaryShowsItsMessageAndKeepsItsButtonDown)
{
    MessageCatcher messages;
    // The missing dictionary's button still becomes checked and the user dictionary's button
    // unchecked, while the table stays closed and the grid empty.
    control<QToolButton>("SpeedButton4")->click();
    EXPECT_EQ(messages.texts, QStringList{"Не може да намери базата данни на речника fra-bul-fra.abs"});
    EXPECT_TRUE(control<QToolButton>("SpeedButton4")->isChecked());
    EXPECT_FALSE(control<QToolButton>("SpeedButton2")->isChecked());
    EXPECT_FALSE(window->table().active());
    EXPECT_EQ(control<DBGrid>("DBGrid1")->model()->rowCount(), 0);

    // Typing now meets the closed table: the error box tells.
    QTest::keyClicks(searchBox(), "a");
    // value(1) returns an empty string when no second message came, so the check fails instead of
    // crashing.
    EXPECT_EQ(messages.texts.value(1), "Table2: Cannot perform this operation on a closed dataset");
}

TEST_F(DictionaryWindowTest, CountsTheEntries)
{
    MessageCatcher messages;
    chooseEnglish();
    // The count comes from the open English dictionary, which holds five entries.
    window->N1Click();
    EXPECT_EQ(messages.texts, QStringList{"Брой думи: 5"});
}

TEST_F(DictionaryWindowTest, LooksUpCopiedTextsWithStemsAndAlertsOnlyWhenFound)
{
    chooseEnglish();
    int alerts = 0;
    QObject::connect(window.get(), &DictionaryWindow::attentionDrawn, [&] { ++alerts; });
    struct Case {
        const char* copied;
        const char* lands;
        int alerts;
    };
    for (const Case c : {
             // Alerts count attentionDrawn emissions across cases: an exact word or a stem raises
             // one, a nearest match moves without one, and blanks move nothing. "kitten" falls
             // after "jump" and before "zoo", so it lands on "zoo".
             Case{"Jumped", "jump", 1},
             Case{" Houses\n", "house", 2},
             Case{"kitten", "zoo", 2},      // no headword: the nearest, without alert
             Case{"  ", "zoo", 2},          // blanks only: nothing moves
         }) {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(c.copied));
        // The clipboard change is delivered through the event loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(searchBox()->text(), QString::fromLatin1(c.copied));   // shown as copied
        EXPECT_EQ(headword(), c.lands) << c.copied;
        EXPECT_EQ(alerts, c.alerts) << c.copied;
    }
}

TEST_F(DictionaryWindowTest, ClipboardChangesDoNothingWithoutADictionary)
{
    MessageCatcher messages;
    control<QToolButton>("SpeedButton4")->click();   // missing: nothing open
    searchBox()->setText("before");
    QGuiApplication::clipboard()->setText("house");
    QCoreApplication::processEvents();
    // With no dictionary open the change leaves the search box alone and adds no message.
    EXPECT_EQ(searchBox()->text(), "before");
    EXPECT_EQ(messages.texts.size(), 1);   // only the missing dictionary's message
}

TEST_F(DictionaryWindowTest, MouseEnteringTheGridDropsAnUnpostedEntry)
{
    auto* navigator = control<DBNavigator>("DBNavigator1");
    // doAction runs Insert directly; the grid becomes writable only while inserting.
    navigator->doAction(DBNavigator::Insert);
    EXPECT_FALSE(control<DBGrid>("DBGrid1")->isReadOnly());   // writable while inserting
    window->table().fieldNamed("word").setAsString("dog");
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Entering the grid cancels the unposted "dog", so the count stays 2 and the grid is read-only
    // again.
    QApplication::sendEvent(control<DBGrid>("DBGrid1"), &enter);
    EXPECT_EQ(window->table().state(), engine::TableState::Browse);
    EXPECT_EQ(window->table().recordCount(), 2);
    EXPECT_TRUE(control<DBGrid>("DBGrid1")->isReadOnly());
}

TEST_F(DictionaryWindowTest, KeyInTheGridCopiesTheEntryOnlyInMemorising)
{
    // The word file exists but is not yet open, so the first key only shows the message asking to
    // open or create a database.
    createWordFile(provider, "/words.abs", "words", {{"cat", "котка"}});
    MessageCatcher messages;
    auto* grid = control<DBGrid>("DBGrid1");
    QTest::keyClick(grid, Qt::Key_A);
    EXPECT_EQ(messages.texts, QStringList{"Отворете база данни или създайте нова!"});

    main.openWordFile("/words.abs", "words");
    // With exerciseIndex 3 the key is refused with a message and nothing is copied; with 0 any key
    // copies the current entry "cat" into the word table.
    main.exerciseIndex = 3;
    QTest::keyClick(grid, Qt::Key_A);
    EXPECT_EQ(messages.texts.value(1), QStringLiteral("Възможно само в упражнение \"Запомняне\"!"));
    EXPECT_EQ(main.table.recordCount(), 1);

    main.exerciseIndex = 0;
    QTest::keyClick(grid, Qt::Key_Escape);   // any key copies, this one too
    EXPECT_EQ(main.table.recordCount(), 2);
    EXPECT_EQ(main.table.fieldNamed("word").asString(), "cat");
    EXPECT_EQ(messages.texts.size(), 2);
}

TEST_F(DictionaryWindowTest, SavingTheWordFileSwitchesToTheUserDictionaryAndKeepsEntries)
{
    createWordFile(provider, "/words.abs", "words", {{"dog", "куче"}, {"house", "{\\rtf1 дом}"}, {"sun", "слънце"}});
    chooseEnglish();
    // Without a word file, saving only switches to the user dictionary; the English button stays
    // checked and the main window gets no calls.
    window->saveWordFile();   // no word file: only the switch
    EXPECT_EQ(window->database().databaseFileName(), "/vokabo/Dictionaries/Dictionary.ABS");
    EXPECT_TRUE(control<QToolButton>("SpeedButton3")->isChecked());   // the buttons stay
    EXPECT_TRUE(main.calls.isEmpty());

    main.openWordFile("/words.abs", "words");
    main.table.last();
    // With a word file, saving calls releaseAlwaysSpeak once, leaves the word table on its last
    // record and merges its words into the user dictionary: "dog" and "sun" are added, while
    // "house", already there, keeps its own translation.
    window->saveWordFile();
    EXPECT_EQ(main.calls, QStringList{"releaseAlwaysSpeak"});
    EXPECT_EQ(main.table.fieldNamed("word").asString(), "sun");
    engine::Table& dict = window->table();
    std::vector<std::pair<std::string, std::string>> entries;
    for (dict.first(); !dict.eof(); dict.next())
        entries.emplace_back(dict.fieldNamed("word").asString(), dict.fieldNamed("transl").asString());
    EXPECT_EQ(entries, (Entries{{"cat", "котка"}, {"dog", "куче"}, {"house", "{\\rtf1 къща}"}, {"sun", "слънце"}}));
}

TEST_F(DictionaryWindowTest, VoiceSettings)
{
    auto* voices = control<QComboBox>("cbVoices");
    ASSERT_GT(voices->count(), 0);   // espeak-ng and flite voices
    EXPECT_EQ(window->voiceIndex(), 0);
    // An index equal to the count is past the end and reads back as -1, and cbVoicesChange then
    // throws out_of_range.
    window->setVoiceIndex(voices->count());
    EXPECT_EQ(window->voiceIndex(), -1);
    EXPECT_THROW(window->cbVoicesChange(), std::out_of_range);
    window->setVoiceIndex(voices->count() - 1);   // a second-generation voice
    window->cbVoicesChange();
    // After a voice is chosen, the slider position -10 gives the central speed 56.
    window->setSpeed(-10);
    EXPECT_EQ(window->speed(), -10);
    ASSERT_NE(sapi4.central(), nullptr);
    EXPECT_EQ(sapi4.central()->speed(), 56);   // the slider's own position, brought to the slowest
}
