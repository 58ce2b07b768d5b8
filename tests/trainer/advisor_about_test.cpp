/*
 * Tests the advisor window, which lists the missing components in its memo and uses the
 * "Error"/"Show" settings entry to decide whether to appear at start, and the about window's
 * captions and OK button. Settings are kept in an ini file inside a temporary directory, so each
 * case starts either empty or with the single value it stores.
 */
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "trainer/about_window.h"
#include "trainer/advisor_window.h"
#include "trainer/ini_file.h"

namespace {

// The memo lines are compared exactly, so the leading blanks in these strings are part of the
// expectation.
const QString kHeading = QStringLiteral(
    "    Трябва да инсталирате някои от следните компоненти по-долу, за да се възползвате от пълните "
    "възможности на продукта.");
const QString kHint = QStringLiteral(
    "    Взависимост от релийза, който имате - сложете диска в компютъра или стартирайте Install.exe");
const QString kSpeech = QStringLiteral("       -Софтуер за преобразуване на текст в говор.");
const QString kRecognition = QStringLiteral("       -Софтуер за преобразуване на говор в текст.");
const QString kCharacters = QStringLiteral("       -Анимационни герои.");

} // namespace

TEST(AdvisorWindow, TextAndShowingAtStartFollowTheMissingComponents)
{
    // One case per combination of missing components and stored "Show" value, with the memo lines
    // and the visibility expected for it.
    struct Case {
        MissingComponents missing;
        const char* stored;   // "Error"/"Show", or none
        QStringList lines;
        bool shown;
    };
    // With nothing missing the memo holds this one line followed by two lines of a single blank.
    const QStringList allThere{"    Всички компоненти са инсталирани!!!", " ", " "};
    for (const Case& c : {
             // Read across the cases: with nothing missing the window stays hidden whatever is
             // stored; with something missing it shows unless the stored value is "1". Missing
             // components are listed in a fixed order: speech output, recognition, characters.
             Case{{}, nullptr, allThere, false},
             Case{{}, "0", allThere, false},
             Case{{.recognition = true}, nullptr, {kHeading, " ", "    Компоненти:", kRecognition, " ", " ", kHint}, true},
             Case{{.recognition = true}, "1", {kHeading, " ", "    Компоненти:", kRecognition, " ", " ", kHint}, false},
             Case{{.speechOutput = true, .recognition = true, .characters = true},
                  "0",
                  {kHeading, " ", "    Компоненти:", kSpeech, kRecognition, kCharacters, " ", " ", kHint},
                  true},
             Case{{.speechOutput = true, .characters = true},
                  nullptr,
                  {kHeading, " ", "    Компоненти:", kSpeech, kCharacters, " ", " ", kHint},
                  true},
         }) {
        // A new temporary directory for every case keeps a value written by one advisor from
        // reaching the next case.
        QTemporaryDir dir;
        IniFile settings(dir.filePath("vokabo.ini"));
        if (c.stored)
            settings.writeString("Error", "Show", c.stored);
        AdvisorWindow advisor(c.missing, settings);
        const auto* memo = advisor.findChild<QPlainTextEdit*>("Memo1");
        ASSERT_NE(memo, nullptr);
        EXPECT_EQ(memo->toPlainText().split('\n'), c.lines) << c.lines.join('|').toStdString();
        EXPECT_EQ(advisor.isVisible(), c.shown) << c.lines.join('|').toStdString();
        // The check box starts checked only when the stored value is "1"; no stored value or "0"
        // leaves it unchecked.
        EXPECT_EQ(advisor.findChild<QCheckBox*>("CheckBox1")->isChecked(), c.stored && *c.stored == '1');
    }
}

TEST(AdvisorWindow, CheckBoxIsWrittenAtDestructionAndOkHides)
{
    QTemporaryDir dir;
    IniFile settings(dir.filePath("vokabo.ini"));
    {
        // Characters are missing and nothing is stored, so the window shows itself.
        AdvisorWindow advisor({.characters = true}, settings);
        EXPECT_EQ(advisor.windowTitle(), QStringLiteral("Съветник"));
        EXPECT_TRUE(advisor.isVisible());
        advisor.findChild<QCheckBox*>("CheckBox1")->setChecked(true);
        advisor.findChild<QPushButton*>("Button1")->click();
        EXPECT_FALSE(advisor.isVisible());
        // A new IniFile reads only what reached the file; while the advisor lives the key is still
        // absent, so the default "none" comes back.
        EXPECT_EQ(IniFile(settings.path()).readString("Error", "Show", "none"), "none");   // not before exit
    }
    // Destruction wrote the checked box as "1", so a new advisor with the same missing component
    // stays hidden.
    EXPECT_EQ(IniFile(settings.path()).readString("Error", "Show", "none"), "1");
    AdvisorWindow again({.characters = true}, settings);
    EXPECT_FALSE(again.isVisible());
}

TEST(AboutWindow, CaptionsAndOk)
{
    AboutWindow about;
    EXPECT_EQ(about.windowTitle(), "About");
    struct Caption {
        const char* name;
        QString text;
    };
    // Labels are found by object name, so a renamed label fails the lookup before its text is
    // compared.
    for (const Caption& c : {Caption{"ProductName", "Име на продукта: Vokabo"}, Caption{"Version", "Version: 1.0"},
                             Caption{"Comments", "Коментари: Програма за изучаване на чужди езици"}}) {
        const auto* label = about.findChild<QLabel*>(c.name);
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_EQ(label->text(), c.text) << c.name;
    }
    auto* ok = about.findChild<QPushButton*>("OKButton");
    ASSERT_NE(ok, nullptr);
    // The OK button is the default button, so Return presses it; clicking it hides the shown
    // window.
    EXPECT_TRUE(ok->isDefault());
    about.show();
    ok->click();
    EXPECT_FALSE(about.isVisible());
}
