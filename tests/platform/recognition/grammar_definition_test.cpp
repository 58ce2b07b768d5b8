/*
 * Tests parseGrammar and readGrammarFile on grammar XML shaped as the pronunciation exercise
 * writes it: one ID definition, one top-level rule named start and a list of phrases. A parsed
 * rule carries its name, numeric id, top-level flag and trimmed phrases. Malformed or unsupported
 * input throws PlatformError, and files are read as eight-bit text.
 */
#include "platform/platform_error.h"
#include "platform/recognition/grammar_definition.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::PlatformError;

// A grammar file as the pronunciation exercise writes it, with `words` as its phrases.
QString trainerGrammar(const QStringList& words)
{
    // CRLF line ends and tab indentation copy the exercise's files, so the parser is tested on
    // that exact layout.
    QString text = "<GRAMMAR>\r\n  <DEFINE>\r\n\t<ID NAME=\"RID_start\" VAL=\"1\"/>\r\n  </DEFINE>\r\n"
                   "  <RULE NAME=\"start\" ID=\"RID_start\" TOPLEVEL=\"ACTIVE\">\r\n\t<L>\r\n";
    for (const QString& w : words)
        text += "\t  <P>" + w + "</P>\r\n";
    return text + "\t</L>\r\n  </RULE>\r\n</GRAMMAR>\r\n";
}

TEST(GrammarDefinition, ReadsTheTrainersGrammar)
{
    // " to go " is expected back as "to go", so phrases are trimmed; the accented and Cyrillic
    // words check that non-ASCII text survives.
    const auto g = platform::parseGrammar(trainerGrammar({"house", " to go ", "café", "къща"}));
    ASSERT_EQ(g.rules.size(), 1u);
    EXPECT_EQ(g.rules[0].name, "start");
    // The rule's ID attribute names RID_start, which the DEFINE block gives the value 1.
    EXPECT_EQ(g.rules[0].id, 1);
    EXPECT_TRUE(g.rules[0].topLevel);
    EXPECT_EQ(g.rules[0].phrases, (QStringList{"house", "to go", "café", "къща"}));
}

TEST(GrammarDefinition, RefusesWhatItCannotRead)
{
    struct Case { const char* why; QString text; };
    for (const Case& c : {
             // A raw < or & inside a phrase is not valid XML text, so each such case must be
             // refused rather than read.
             Case{"a word with <", trainerGrammar({"a<b"})},
             Case{"a word with &", trainerGrammar({"salt & pepper"})},
             Case{"no phrase", trainerGrammar({})},
             Case{"another root", "<RULES><RULE><P>x</P></RULE></RULES>"},
             Case{"unknown element in a rule", "<GRAMMAR><RULE TOPLEVEL=\"ACTIVE\"><O>x</O></RULE></GRAMMAR>"},
             Case{"undefined rule id", "<GRAMMAR><RULE ID=\"RID_x\" TOPLEVEL=\"ACTIVE\"><P>x</P></RULE></GRAMMAR>"},
             Case{"unclosed", "<GRAMMAR><RULE TOPLEVEL=\"ACTIVE\"><P>x</P>"},
             Case{"empty", ""},
         }) {
        EXPECT_THROW(platform::parseGrammar(c.text), PlatformError) << c.why;
    }
}

TEST(GrammarDefinition, ReadsFilesByTheEightBitRule)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("grammar.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "къща" in Windows-1251.
    f.write(trainerGrammar({"house"}).toLatin1().replace("house", "\xEA\xFA\xF9\xE0"));
    f.close();
    // Reading back yields the Cyrillic word, so the file's bytes are decoded as Windows-1251.
    EXPECT_EQ(platform::readGrammarFile(path).rules[0].phrases, QStringList{"къща"});
    EXPECT_THROW(platform::readGrammarFile(dir.filePath("missing.xml")), PlatformError);
}

} // namespace
