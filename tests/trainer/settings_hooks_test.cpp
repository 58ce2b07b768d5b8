/*
 * Tests how the main window reads and writes the settings section Vokabo. Each test stores keys in
 * its own file through IniFile and calls readSettings with a bookmark checkbox that starts
 * checked. It then checks the voice, speed, interval, bookmark and the reopened word file. The
 * writing tests check the written text, the key order and a read back into a fresh window. Reading
 * stops with an exception at a voice beyond the list, so later values keep their defaults.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "engine/core/text_codec.h"
#include "main_window_fixture.h"
#include "trainer/ini_file.h"
#include "trainer/settings_location.h"

namespace {

// The section "Vokabo" read into and written from the main window, with a settings file of
// the test's own.
class SettingsHooks : public MainWindowTest {
protected:
    // The bookmark box starts checked so each test can see whether reading turns it off.
    SettingsHooks() : path(folder.filePath("vokabo.ini")) { bookMark.setChecked(true); }

    // Writes each pair into section Vokabo, taking the key as UTF-8.
    void store(const std::vector<std::pair<const char*, QString>>& values)
    {
        IniFile ini(path);
        for (const auto& [key, value] : values)
            ini.writeString("Vokabo", QString::fromUtf8(key), value);
    }
    void read() { window->readSettings(IniFile(path), bookMark); }
    QString fileText() const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        return QString::fromStdString(engine::decode8bit(std::string_view(bytes.constData(), bytes.size())));
    }

    QTemporaryDir folder;
    QString path;
    QCheckBox bookMark;
};

TEST_F(SettingsHooks, SettingsLiveInTheUsersDataFolder)
{
    // Both files sit in a vokabo folder under the local application data folder, and
    // ensureSettingsFolder creates that folder again after it was removed.
    EXPECT_EQ(settingsFilePath(), localAppDataFolder() + "/vokabo/vokabo.ini");
    EXPECT_EQ(grammarFilePath(), localAppDataFolder() + "/vokabo/grammar.xml");
    QDir(settingsFolder()).removeRecursively();
    EXPECT_TRUE(ensureSettingsFolder());
    EXPECT_TRUE(QDir(settingsFolder()).exists());
}

TEST_F(SettingsHooks, FirstStartKeepsTheFormValues)
{
    const int voice = control<QComboBox>("cbVoices")->currentIndex();
    const int speed = control<QSlider>("TBSpeed")->value();
    // With an empty file the form keeps its values: SpinEdit1 stays at 2, the timer interval at
    // 200, and no word file or message appears.
    read();
    EXPECT_EQ(control<QComboBox>("cbVoices")->currentIndex(), voice);
    EXPECT_EQ(control<QSlider>("TBSpeed")->value(), speed);
    EXPECT_EQ(control<QSpinBox>("SpinEdit1")->value(), 2);
    EXPECT_EQ(window->timerInterval(), 200);
    EXPECT_TRUE(bookMark.isChecked());
    EXPECT_FALSE(window->wordFileOpen());
    EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(SettingsHooks, StoredWordFileReopensAtItsPositionInMemorising)
{
    store({{"Диктор No:", "1"}, {"Скорост", "3"}, {"Времеинтервал", "5"}, {"Запомни", "1"}, {"Упражнение", "0"},
           {"Име на база", kDemoFile}, {"Име на файл", "demo"}, {"Позиция", "3"}});
    // With exercise 0 the stored position is kept: Позиция=3 opens the demo at cat and the scroll
    // bar spans records 1 to 4 at 3, while Времеинтервал=5 gives an interval of 501.
    read();
    EXPECT_EQ(control<QComboBox>("cbVoices")->currentIndex(), 1);
    EXPECT_EQ(control<QSlider>("TBSpeed")->value(), 3);
    EXPECT_EQ(control<QSpinBox>("SpinEdit1")->value(), 5);
    EXPECT_EQ(window->timerInterval(), 501);
    ASSERT_TRUE(window->wordFileOpen());
    EXPECT_EQ(window->windowTitle(), "Vokabo - demo");
    EXPECT_EQ(word(), "cat");
    EXPECT_EQ(window->exercise(), 0);
    const QScrollBar* bar = control<QScrollBar>("ScrollBar1");
    EXPECT_EQ(bar->minimum(), 1);
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(bar->maximum(), 4);
}

TEST_F(SettingsHooks, StoredExerciseRestartsAtTheFirstWord)
{
    // With exercise 2 the stored Позиция=3 is ignored and the first word, house, is shown.
    store({{"Упражнение", "2"}, {"Име на база", kDemoFile}, {"Име на файл", "demo"}, {"Позиция", "3"}});
    read();
    EXPECT_EQ(window->exercise(), 2);
    EXPECT_EQ(word(), "house");
}

TEST_F(SettingsHooks, MissingWordFileIsNamedAndNothingOpens)
{
    // The missing path is named in one message and no word file opens.
    store({{"Име на база", "/words/gone.abs"}, {"Име на файл", "gone"}});
    EXPECT_NO_THROW(read()) << "the reading goes on with the other windows' settings";
    EXPECT_EQ(messages.texts, QStringList{QString::fromUtf8("Файлът /words/gone.abs не съществува")});
    EXPECT_FALSE(window->wordFileOpen());
}

TEST_F(SettingsHooks, WithoutBookMarkNothingOpens)
{
    // Запомни=0 unchecks the bookmark box and keeps the stored word file closed.
    store({{"Запомни", "0"}, {"Име на база", kDemoFile}, {"Име на файл", "demo"}});
    read();
    EXPECT_FALSE(bookMark.isChecked());
    EXPECT_FALSE(window->wordFileOpen());
}

TEST_F(SettingsHooks, VoiceBeyondTheListEndsTheReading)
{
    // Диктор No:=9999 throws before Времеинтервал and Запомни are read, which is why the bookmark
    // stays checked although Запомни=0 is stored.
    store({{"Диктор No:", "9999"}, {"Времеинтервал", "7"}, {"Запомни", "0"}});
    EXPECT_THROW(read(), std::exception);
    EXPECT_EQ(control<QComboBox>("cbVoices")->currentIndex(), -1);
    EXPECT_EQ(control<QSpinBox>("SpinEdit1")->value(), 2) << "later values keep their defaults";
    EXPECT_TRUE(bookMark.isChecked());
    EXPECT_TRUE(messages.texts.isEmpty()) << "the reading ends silently";
}

TEST_F(SettingsHooks, WritesTheSectionInItsOrder)
{
    openDemo();
    // Record 2, SpinEdit1 at 4 and speed -2 must appear as Позиция=2, Времеинтервал=4 and
    // Скорост=-2.
    window->table1().setRecNo(2);
    control<QSpinBox>("SpinEdit1")->setValue(4);
    control<QSlider>("TBSpeed")->setValue(-2);
    window->writeSettings(*std::make_unique<IniFile>(path), true);
    // The voice index depends on the machine's voice list, so it is read back from the combo box
    // and put into the expected text.
    const int voice = control<QComboBox>("cbVoices")->currentIndex();
    EXPECT_EQ(fileText(), QString::fromUtf8("[Vokabo]\r\n"
                                            "Диктор No:=%1\r\n"
                                            "Скорост=-2\r\n"
                                            "Запомни=1\r\n"
                                            "Времеинтервал=4\r\n"
                                            "Упражнение=0\r\n"
                                            "Име на база=/words/demo.abs\r\n"
                                            "Име на файл=demo\r\n"
                                            "Позиция=2\r\n")
                              .arg(voice));
}

TEST_F(SettingsHooks, WithoutAWordFileTheStoredOneIsKept)
{
    store({{"Упражнение", "3"}, {"Име на база", "/words/old.abs"}, {"Име на файл", "old"}, {"Позиция", "7"}});
    IniFile ini(path);
    // With false the stored word-file keys stay as they were and Запомни is written as false.
    window->writeSettings(ini, false);
    EXPECT_EQ(ini.readString("Vokabo", QString::fromUtf8("Име на база"), {}), "/words/old.abs");
    EXPECT_EQ(ini.readInteger("Vokabo", QString::fromUtf8("Позиция"), 0), 7);
    EXPECT_FALSE(ini.readBool("Vokabo", QString::fromUtf8("Запомни"), true));
}

TEST_F(SettingsHooks, WhatIsWrittenReadsBackTheSame)
{
    openDemo();
    window->table1().setRecNo(4);
    control<QSpinBox>("SpinEdit1")->setValue(9);
    {
        // The IniFile's scope ends before the file is read again.
        IniFile ini(path);
        window->writeSettings(ini, true);
    }
    // The first window is destroyed before the second is built, and the bookmark is unchecked so
    // reading must turn it back on.
    window.reset();
    VokaboWindow second(storage, testRecognizerSetup(false));
    bookMark.setChecked(false);
    second.readSettings(IniFile(path), bookMark);
    EXPECT_TRUE(bookMark.isChecked());
    EXPECT_EQ(second.findChild<QSpinBox*>("SpinEdit1")->value(), 9);
    ASSERT_TRUE(second.wordFileOpen());
    EXPECT_EQ(second.table1().recNo(), 4);
}

} // namespace
