/*
 * Checks the trainer's pure helpers against fixed inputs: the speech-grammar XML text and its file
 * written in a single-byte code page, mouth pictures and speed tags for speech output, the
 * clipboard lookup key and English stems, and the advisor's text lines and its start-up rule.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "trainer/advisor_text.h"
#include "trainer/clipboard_lookup.h"
#include "trainer/grammar_file.h"
#include "trainer/speech_output_rules.h"

// The empty middle word yields no <P> element, the &, < and > in the last word become XML
// entities, and every line ends in CR LF.
TEST(GrammarFile, OnePhrasePerNonEmptyWordWithCrLf)
{
    const QString expected = "<GRAMMAR>\r\n"
                             "  <DEFINE>\r\n"
                             "\t<ID NAME=\"RID_start\" VAL=\"1\"/>\r\n"
                             "  </DEFINE>\r\n"
                             "  <RULE NAME=\"start\" ID=\"RID_start\" TOPLEVEL=\"ACTIVE\">\r\n"
                             "\t<L>\r\n"
                             "\t  <P>house</P>\r\n"
                             "\t  <P>R&amp;B &lt;x&gt;</P>\r\n"
                             "\t</L>\r\n"
                             "  </RULE>\r\n"
                             "</GRAMMAR>\r\n";
    EXPECT_EQ(grammarText({"house", "", "R&B <x>"}), expected);
}

TEST(GrammarFile, WritesCyrillicInCodePage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grammar.xml");
    writeGrammarFile(path, {QString::fromUtf8("дом")});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The Cyrillic word is written as one byte per letter, not as multi-byte UTF-8.
    EXPECT_TRUE(f.readAll().contains("<P>\xE4\xEE\xEC</P>\r\n"));
    // A path that cannot be opened for writing makes writeGrammarFile throw std::runtime_error.
    EXPECT_THROW(writeGrammarFile("/proc/none/grammar.xml", {"a"}), std::runtime_error);
}

TEST(SpeechOutputRules, MouthPicturesAndSpeedTags)
{
    EXPECT_EQ(mouthPictureForViseme(0), 0);
    EXPECT_EQ(mouthPictureForViseme(7), 2);
    EXPECT_EQ(mouthPictureForViseme(21), 1);
    EXPECT_EQ(mouthPictureForViseme(22), 0);
    EXPECT_EQ(mouthOverlay(2), 14);
    EXPECT_EQ(mouthOverlay(8), 14);
    EXPECT_EQ(mouthOverlay(11), 15);
    EXPECT_EQ(mouthOverlay(9), std::nullopt);
    // The three cases fit 156 plus ten per step of the speed setting; for example, -10 gives 156 -
    // 100 = 56.
    EXPECT_EQ(speedTag(-10), "\\Spd=56\\");
    EXPECT_EQ(speedTag(0), "\\Spd=156\\");
    EXPECT_EQ(speedTag(10), "\\Spd=256\\");
}

TEST(ClipboardLookup, KeyAndStems)
{
    EXPECT_EQ(clipboardKey("  Houses\r\n"), "houses");
    EXPECT_EQ(clipboardKey(QString::fromUtf8(" КЪЩА ")), QString::fromUtf8("къща"));
    EXPECT_EQ(englishStems("houses"), QStringList{"house"});
    // When more than one ending can be stripped, every candidate stem comes back, in the order
    // shown.
    EXPECT_EQ(englishStems("used"), (QStringList{"use", "us"}));
    EXPECT_EQ(englishStems("house"), QStringList{});
}

TEST(AdvisorText, LinesForWhatIsMissing)
{
    EXPECT_EQ(advisorLines({}), (QStringList{QString::fromUtf8("    Всички компоненти са инсталирани!!!"), " ", " "}));
    const QStringList only = advisorLines({.recognition = true});
    ASSERT_EQ(only.size(), 7);
    EXPECT_EQ(only[2], QString::fromUtf8("    Компоненти:"));
    EXPECT_EQ(only[3], QString::fromUtf8("       -Софтуер за преобразуване на говор в текст."));
    EXPECT_TRUE(only[6].endsWith("Install.exe"));
    // Missing characters show the advisor at start unless the second flag is set, and with nothing
    // missing it stays hidden.
    EXPECT_TRUE(advisorShowsAtStart({.characters = true}, false));
    EXPECT_FALSE(advisorShowsAtStart({.characters = true}, true));
    EXPECT_FALSE(advisorShowsAtStart({}, false));
}
