#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "engine/access/memory_storage.h"
#include "fake_main_window.h"
#include "message_catcher.h"
#include "platform/character/character.h"
#include "trainer/character_files.h"
#include "trainer/dictionary_window.h"
#include "trainer/ini_file.h"
#include "trainer/options_window.h"
#include "trainer/sapi4_speech.h"
#include "word_file_fixture.h"

namespace {

// The options window between a fake main window and a real dictionary window, with the
// program folder and the settings folder in a temporary folder.
class OptionsWindowTest : public testing::Test {
protected:
    OptionsWindowTest()
    {
        createDictionaryFile(provider, (programDir() + "/Dictionaries/Dictionary.ABS").toStdString(), {{"cat", "котка"}});
        dictionary = std::make_unique<DictionaryWindow>(provider, programDir(), sapi4);
    }

    ~OptionsWindowTest() override
    {
        options.reset();
        dictionary.reset();
    }

    QString programDir() const { return temp.path() + "/program"; }
    QString settingsFolder() const { return temp.path() + "/data/vokabo"; }
    QString settingsPath() const { return settingsFolder() + "/vokabo.ini"; }

    void writeSettings(const QStringList& lines)
    {
        QDir().mkpath(settingsFolder());
        QFile f(settingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(lines.join("\r\n").toUtf8());
    }

    void create()
    {
        options = std::make_unique<OptionsWindow>(main, *dictionary, programDir(), settingsFolder());
        options->farewellWaitMs = 10;
    }

    // The keys of `section` in the order the settings file holds them.
    QStringList keysOf(const QString& section)
    {
        QStringList keys;
        QFile f(settingsPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QString current;
        QStringDecoder cp1251("windows-1251");
        const QString text = cp1251(f.readAll());
        for (const QString& line : text.split("\r\n")) {
            if (line.startsWith('['))
                current = line.mid(1, line.size() - 2);
            else if (current == section && line.contains('='))
                keys << line.section('=', 0, 0);
        }
        return keys;
    }

    template <class T>
    T* control(const char* name)
    {
        T* c = options->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    QTemporaryDir temp;
    engine::MemoryStorageProvider provider;
    Sapi4Speech sapi4;
    FakeMainWindow main{provider};
    std::unique_ptr<DictionaryWindow> dictionary;
    std::unique_ptr<OptionsWindow> options;
};

} // namespace

TEST_F(OptionsWindowTest, CreationPushesTheSettingsIntoTheWindowsInOrder)
{
    writeSettings({"[Vokabo]", "Диктор No:=2", "Скорост=5", "Времеинтервал=7", "Запомни=1",
                   "Име на база=/words.abs", "Име на файл=words", "Позиция=4", "Упражнение=3", "",
                   "[Опции]", "Горе=120", "Ляво=140", "Граматика=0", "", "[Речник]", "Горе=30", "Ляво=40",
                   "Диктор No:=1", "Скорост=-3"});
    create();
    EXPECT_EQ(main.calls, (QStringList{"setVoiceIndex 2", "setSpeed 5", "applyVoice", "setTimerInterval 7",
                                       "reopenWordFile '/words.abs' 'words' position 4 exercise 3"}));
    EXPECT_EQ(options->pos(), QPoint(140, 120));
    EXPECT_FALSE(options->grammarFileOn());
    EXPECT_EQ(dictionary->pos(), QPoint(40, 30));
    EXPECT_EQ(dictionary->voiceIndex(), 1);
    EXPECT_EQ(dictionary->speed(), -3);
}

TEST_F(OptionsWindowTest, FirstStartKeepsEveryDefault)
{
    create();
    EXPECT_TRUE(QFileInfo(settingsFolder()).isDir());
    EXPECT_EQ(main.calls, (QStringList{"setVoiceIndex 0", "setSpeed 0", "applyVoice", "setTimerInterval 2",
                                       "reopenWordFile '' '' position -7 exercise -8"}));
    EXPECT_TRUE(options->grammarFileOn());
    EXPECT_TRUE(control<QCheckBox>("cbBookMark")->isChecked());
    EXPECT_EQ(dictionary->voiceIndex(), 0);
}

TEST_F(OptionsWindowTest, AFailingStepEndsTheReadingSilently)
{
    writeSettings({"[Vokabo]", "Диктор No:=99", "Времеинтервал=7", "[Опции]", "Граматика=0", "[Речник]",
                   "Скорост=4"});
    create();
    EXPECT_EQ(main.calls, (QStringList{"setVoiceIndex 99", "setSpeed 0", "applyVoice"}));
    EXPECT_EQ(main.interval, 2);
    EXPECT_TRUE(options->grammarFileOn());
    EXPECT_EQ(dictionary->speed(), 0);
}

TEST_F(OptionsWindowTest, WithoutBookmarkTheWordFileIsNotReopened)
{
    writeSettings({"[Vokabo]", "Запомни=0", "Име на база=/words.abs"});
    create();
    EXPECT_FALSE(control<QCheckBox>("cbBookMark")->isChecked());
    EXPECT_EQ(main.calls.filter("reopen"), QStringList{});
}

TEST_F(OptionsWindowTest, DestructionWritesEverySectionInOrder)
{
    createWordFile(provider, "/words.abs", "words", {{"cat", "котка"}, {"dog", "куче"}});
    main.openWordFile("/words.abs", "words");
    main.table.last();
    main.exerciseIndex = 4;
    create();
    main.voice = 1;
    main.interval = 9;
    options->move(15, 25);
    options.reset();

    EXPECT_EQ(keysOf("Vokabo"), (QStringList{"Диктор No:", "Скорост", "Запомни", "Времеинтервал", "Упражнение",
                                              "Име на база", "Име на файл", "Позиция"}));
    EXPECT_EQ(keysOf("Опции"),
              (QStringList{"Горе", "Ляво", "Граматика", "Използвай герой", "Герой звук", "Герой"}));
    EXPECT_EQ(keysOf("Речник"), (QStringList{"Горе", "Ляво", "Диктор No:", "Скорост"}));
    IniFile ini(settingsPath());
    EXPECT_EQ(ini.readInteger("Vokabo", "Диктор No:", -1), 1);
    EXPECT_EQ(ini.readInteger("Vokabo", "Времеинтервал", -1), 9);
    EXPECT_EQ(ini.readInteger("Vokabo", "Упражнение", -1), 4);
    EXPECT_EQ(ini.readString("Vokabo", "Име на база", ""), "/words.abs");
    EXPECT_EQ(ini.readString("Vokabo", "Име на файл", ""), "words");
    EXPECT_EQ(ini.readInteger("Vokabo", "Позиция", -1), 2);
    EXPECT_EQ(ini.readInteger("Опции", "Горе", -1), 25);
    EXPECT_EQ(ini.readInteger("Опции", "Ляво", -1), 15);
    EXPECT_EQ(ini.readInteger("Опции", "Герой", 0), -1);   // no character installed
}

TEST_F(OptionsWindowTest, ExitWithoutWordFileKeepsTheStoredWordFile)
{
    writeSettings({"[Vokabo]", "Запомни=0", "Име на база=/old.abs", "Позиция=12"});
    create();
    options.reset();
    IniFile ini(settingsPath());
    EXPECT_EQ(ini.readString("Vokabo", "Име на база", ""), "/old.abs");
    EXPECT_EQ(ini.readInteger("Vokabo", "Позиция", -1), 12);
    EXPECT_EQ(keysOf("Vokabo"), (QStringList{"Запомни", "Име на база", "Позиция", "Диктор No:", "Скорост",
                                              "Времеинтервал"}));
}

TEST_F(OptionsWindowTest, MissingRecognitionDisablesTheRecognizerButtons)
{
    main.noRecognition = true;
    create();
    for (const char* name : {"btnUserSettings", "btnAudioVol", "btnEngineProps", "btnAudioProps", "btnTrainMic",
                             "btnLexicon", "btnTrainGeneral"})
        EXPECT_FALSE(control<QPushButton>(name)->isEnabled()) << name;
}

TEST_F(OptionsWindowTest, NoCharacterFilesDisablesTheCharacterOptions)
{
    create();
    EXPECT_TRUE(options->noCharacters());
    EXPECT_FALSE(options->characterInUse());
    EXPECT_EQ(control<QComboBox>("cbAgents")->count(), 0);
    for (const char* name : {"cbMSAgent", "cbMSAgentSound"}) {
        EXPECT_FALSE(control<QCheckBox>(name)->isChecked()) << name;
        EXPECT_FALSE(control<QCheckBox>(name)->isEnabled()) << name;
    }
    EXPECT_EQ(control<QLabel>("lblAgentErrText")->text(), "Инсталирайте само герои: Merlin, Peddy, Genie!");
    EXPECT_EQ(main.calls.filter("Agent"), QStringList{});
}

TEST(CharacterFiles, OnlyMerlinPeedyAndGenieAreOffered)
{
    QTemporaryDir dir;
    for (const char* name : {"Peedy.acs", "robby.acs", "merlin.acs", "genie.txt", "merlin2.acs"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(listCharacters(dir.path()), (QStringList{"merlin", "Peedy"}));
    EXPECT_EQ(listCharacters(dir.filePath("none")), QStringList{});
}

namespace {

// The shipped characters beside this test program, copied into the program folder.
class OptionsWithCharacters : public OptionsWindowTest {
protected:
    OptionsWithCharacters()
    {
        const QString shipped = QCoreApplication::applicationDirPath() + "/chars";
        QDir().mkpath(programDir() + "/chars");
        for (const char* name : {"merlin", "peedy"})
            QFile::copy(characterFile(shipped, name), characterFile(programDir() + "/chars", name));
        QFile other(programDir() + "/chars/robby.acs");
        other.open(QIODevice::WriteOnly);
    }

    platform::Character& loaded() { return main.agent()->characters().character(main.character->name()); }
};

} // namespace

TEST_F(OptionsWithCharacters, LoadsTheFirstCharacterAndAppliesTheStoredChoice)
{
    writeSettings({"[Опции]", "Герой звук=0", "Използвай герой=1", "Герой=1"});
    create();
    EXPECT_FALSE(options->noCharacters());
    EXPECT_TRUE(options->characterInUse());
    EXPECT_EQ(control<QComboBox>("cbAgents")->count(), 2);
    ASSERT_NE(main.character, nullptr);
    EXPECT_EQ(main.character->name(), "peedy");
    EXPECT_EQ(main.agent()->characters().names(), QStringList{"peedy"});   // merlin was unloaded
    EXPECT_FALSE(main.character->soundEffectsOn());
    EXPECT_EQ(main.animationNames, main.character->animationNames());
    EXPECT_TRUE(main.calls.contains("hook"));

    options.reset();   // waves goodbye, unloads and frees the control
    EXPECT_EQ(main.agent(), nullptr);
    EXPECT_TRUE(main.calls.contains("freeAgent"));
    IniFile ini(settingsPath());
    EXPECT_EQ(ini.readInteger("Опции", "Герой", -1), 1);
    EXPECT_EQ(ini.readInteger("Опции", "Използвай герой", -1), 1);
    EXPECT_EQ(ini.readInteger("Опции", "Герой звук", -1), 0);
}

TEST_F(OptionsWithCharacters, ChoosingADeletedCharacterAsksToLoadOne)
{
    create();
    MessageCatcher messages;
    QFile::remove(characterFile(programDir() + "/chars", "peedy"));
    control<QComboBox>("cbAgents")->setCurrentIndex(1);
    options->cbAgentsChange();
    EXPECT_EQ(messages.texts, QStringList{"Заредете Герой"});
    EXPECT_FALSE(control<QCheckBox>("cbMSAgent")->isEnabled());
    EXPECT_EQ(main.character, nullptr);
    EXPECT_EQ(main.agent()->characters().names(), QStringList{});
}
