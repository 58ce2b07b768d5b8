/*
 * Tests the pronunciation exercise, number 6, in the main window. Choosing it writes a grammar
 * file of the word file's English words, or listens for dictation when the grammar option is off.
 * Recognised text is compared with the current word to show a happy or sad picture and move on.
 * Recognitions arrive either as text passed straight to the recognition handler or as spoken audio
 * sent through the recognition context.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "engine/core/text_codec.h"
#include "main_window_fixture.h"
#include "platform/recognition/spoken_audio.h"
#include "trainer/settings_location.h"
#include "word_file_fixture.h"

namespace {

// The pronunciation exercise with the recognizer's model loaded.
class Pronunciation : public MainWindowTest {
protected:
    Pronunciation() : MainWindowTest(true) {}

    // Returns an empty string when the grammar file cannot be opened, otherwise its bytes decoded
    // as 8-bit text.
    QString grammarFile() const
    {
        QFile f(grammarFilePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = f.readAll();
        return QString::fromStdString(engine::decode8bit(std::string_view(bytes.constData(), bytes.size())));
    }
    // Hands the text to the recognition handler with 0 as its second field, without any audio.
    void recognise(const char* text) { window->spSharedRecoContextRecognition({QString::fromUtf8(text), 0}); }
};

TEST_F(Pronunciation, GrammarListsTheWordsAndLeavesOutEmptyOnes)
{
    ASSERT_FALSE(window->recognitionMissing());
    // The empty English word in record 2 must not become a <P> entry; record 3 is set to check
    // that choosing the exercise goes back to the first word.
    createWordFile(storage, "/words/gaps.abs", "gaps", {{"house", "къща"}, {"", "празно"}, {"cat", "котка"}});
    window->openWordFile("/words/gaps.abs");
    window->table1().setRecNo(3);
    // Removing the file first shows that choosing the exercise writes it anew.
    QFile::remove(grammarFilePath());
    chooseExercise(6);
    EXPECT_EQ(grammarFile(), "<GRAMMAR>\r\n"
                             "  <DEFINE>\r\n"
                             "\t<ID NAME=\"RID_start\" VAL=\"1\"/>\r\n"
                             "  </DEFINE>\r\n"
                             "  <RULE NAME=\"start\" ID=\"RID_start\" TOPLEVEL=\"ACTIVE\">\r\n"
                             "\t<L>\r\n"
                             "\t  <P>house</P>\r\n"
                             "\t  <P>cat</P>\r\n"
                             "\t</L>\r\n"
                             "  </RULE>\r\n"
                             "</GRAMMAR>\r\n");
    EXPECT_EQ(word(), "house") << "the exercise starts at the first word";
    EXPECT_TRUE(window->recoContext()->isListening());
}

TEST_F(Pronunciation, WithoutTheGrammarOptionDictationListens)
{
    // An unchecked box stands for the grammar option; nothing is passed for the first option.
    QCheckBox grammarOption;
    grammarOption.setChecked(false);
    window->attachOptions(nullptr, &grammarOption);
    openDemo();
    QFile::remove(grammarFilePath());
    chooseExercise(6);
    EXPECT_FALSE(QFile::exists(grammarFilePath()));
    EXPECT_TRUE(window->recoContext()->isListening());
}

TEST_F(Pronunciation, RecognisedTextIsJudgedAsAWhole)
{
    openDemo();
    chooseExercise(6);
    struct Case {
        const char* recognised;
        const char* wordBefore;
        bool right;
        const char* wordAfter;
    };
    // Matching ignores case but needs the whole text: House and TO GO are right, while go and go
    // to are wrong for to go. A right answer moves on and clears Edit1; a wrong one stays and
    // shows the text plus a space, all selected.
    for (const Case& c : {
             Case{"House", "house", true, "to go"},
             Case{"go", "to go", false, "to go"},
             Case{"go to", "to go", false, "to go"},
             Case{"TO GO", "to go", true, "cat"},
         }) {
        ASSERT_EQ(word(), c.wordBefore) << c.recognised;
        recognise(c.recognised);
        EXPECT_EQ(pictures(), std::vector<std::string>{c.right ? "happy" : "sad"}) << c.recognised;
        EXPECT_EQ(word(), c.wordAfter) << c.recognised;
        QLineEdit* edit = control<QLineEdit>("Edit1");
        if (c.right) {
            EXPECT_TRUE(edit->text().isEmpty()) << c.recognised;
        } else {
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.recognised) + " ");
            EXPECT_EQ(edit->selectedText(), edit->text()) << "the recognised text is selected";
        }
    }
    window->table1().last();
    recognise("dog");
    EXPECT_EQ(word(), "dog") << "a right answer at the last word stays there";
    EXPECT_TRUE(control<QLineEdit>("Edit1")->text().isEmpty());
}

TEST_F(Pronunciation, RecognitionsOutsideTheExerciseAreIgnored)
{
    openDemo();
    // Exercise 1 does not judge speech, so a recognition there shows no picture and keeps the
    // word.
    chooseExercise(1);
    recognise("house");
    EXPECT_TRUE(pictures().empty());
    EXPECT_EQ(word(), "house");
}

TEST_F(Pronunciation, SpokenWordIsRecognisedThroughTheGrammar)
{
    openDemo();
    window->table1().setRecNo(3);
    chooseExercise(6);
    // Choosing the exercise returns to the first word, so record 3, cat, is set again before the
    // audio is fed.
    window->table1().setRecNo(3);
    window->recoContext()->feedAudio(testing_support::spokenAudio("cat"));
    window->recoContext()->endAudio();
    EXPECT_EQ(pictures(), std::vector<std::string>{"happy"});
    EXPECT_EQ(word(), "dog");
}

TEST_F(Pronunciation, GrammarFileThatCannotBeWrittenIsReported)
{
    openDemo();
    // A plain file in place of the settings folder keeps the grammar file from being written; the
    // one message must name the folder, and the file is removed afterwards so later tests can
    // create the folder.
    QDir(settingsFolder()).removeRecursively();
    QFile blocker(settingsFolder());   // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    chooseExercise(6);
    EXPECT_EQ(messages.texts.size(), 1);
    EXPECT_TRUE(messages.texts.value(0).contains(settingsFolder())) << messages.texts.value(0).toStdString();
    QFile::remove(settingsFolder());
}

} // namespace
