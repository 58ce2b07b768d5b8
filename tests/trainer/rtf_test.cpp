/*
 * Tests the RTF reader and writer used for translations. The reader turns RTF into plain text, or
 * into a QTextDocument that keeps bold, italic, colour and size. The writer produces windows-1251
 * RTF that reads back to the same text and formats. Writing that result again gives the same
 * bytes.
 */
#include "trainer/rtf_reader.h"
#include "trainer/rtf_writer.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

TEST(RtfReader, ReadsTheTranslationSubset)
{
    struct Case {
        QByteArray rtf;
        QString plain;
    };
    const Case cases[] = {
        {"{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fnil\\fcharset204 Tahoma;}}"
         "\\viewkind4\\uc1\\pard\\f0\\fs20 house [haus] \\'ea\\'fa\\'f9\\'e0, \\'e4\\'ee\\'ec\\par\n}",
         QString::fromUtf8("house [haus] къща, дом")},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial;}}\\f0 caf\\'e9 \\f1 \\'e4}",
         QString::fromUtf8("café д")},
        {"{\\rtf1 a\\line b\\tab c\\par d}", QString::fromUtf8("a\nb\tc\nd")},
        {"{\\rtf1\\uc1 \\u1076?\\u-3?x}", QString::fromUtf8("д\xEF\xBF\xBDx")},
        {"{\\rtf1 {\\*\\unknowndest skip me}\\unknownword{\\info{\\title t}}kept \\{\\}\\\\}", "kept {}\\"},
        {"\xE4\xEE\xEC", QString::fromUtf8("дом")},   // plain 8-bit text
        {"{\\rtf1 unterminated {\\b group", "unterminated group"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RtfReader::plainText(c.rtf), c.plain) << c.rtf.constData();
}

TEST(RtfReader, KeepsFormatting)
{
    QTextDocument doc;
    RtfReader::read("{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}plain \\b bold\\b0  \\i\\cf1\\fs30 red}", doc);
    const QTextBlock b = doc.begin();
    std::vector<QTextCharFormat> formats;
    for (auto it = b.begin(); !it.atEnd(); ++it)
        formats.push_back(it.fragment().charFormat());
    // The text splits into four fragments, plain, bold, a space and red, because \b0 takes one
    // following space as its delimiter and keeps the second.
    ASSERT_EQ(formats.size(), 4u);
    EXPECT_EQ(formats[1].fontWeight(), QFont::Bold);
    EXPECT_TRUE(formats[3].fontItalic());
    EXPECT_EQ(formats[3].foreground().color(), QColor(255, 0, 0));
    // \fs counts half points, so \fs30 gives 15 points, and \cf1 picks the first table colour
    // after the empty entry.
    EXPECT_DOUBLE_EQ(formats[3].fontPointSize(), 15.0);
}

TEST(RtfWriter, RoundTripsThroughTheReader)
{
    QTextDocument doc;
    QTextCursor cur(&doc);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cur.insertText(QString::fromUtf8("house "), bold);
    // ∞ has no windows-1251 byte, yet it must come back in the plain text.
    cur.insertText(QString::fromUtf8("[haus] къща, дом {x} \\ été ∞"), QTextCharFormat());
    cur.insertBlock();
    cur.insertText("my house");
    const QByteArray rtf = RtfWriter::write(doc);
    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1251"));
    EXPECT_TRUE(rtf.contains("\\'ea\\'fa\\'f9\\'e0")) << rtf.constData();   // къща in 1251
    EXPECT_EQ(RtfReader::plainText(rtf),
              QString::fromUtf8("house [haus] къща, дом {x} \\ été ∞\nmy house"));
    QTextDocument back;
    RtfReader::read(rtf, back);
    EXPECT_EQ(back.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(back.blockCount(), 2) << "the closing \\par starts no paragraph";
    EXPECT_EQ(RtfWriter::write(back), rtf) << "reading and writing again changes nothing";
}
