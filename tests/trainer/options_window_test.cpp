/*
 * Tests the options window's settings round trip and its character choice. Each test writes a
 * settings file of UTF-8 CRLF lines, creates the options window over a fake main window and a real
 * dictionary window, and checks which values reached the windows. After the options window is
 * destroyed, the tests also check which keys were written and in what order. A second fixture
 * copies the shipped characters into the program folder, so that loading, choosing and unloading a
 * character can be watched through the fake main window.
 */
#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QElapsedTimer>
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
#include "trainer/sapi4_engine.h"

namespace {

// The options window between a fake main window and a real dictionary window, with the
// program folder and the settings folder in a temporary folder.
class OptionsWindowTest : public testing::Test {
protected:
    // Gives the dictionary window one word file with a single entry, written through the in-memory
    // provider before the window is built from the same provider and program folder.
    OptionsWindowTest()
    {
        createDictionaryFile(provider, (programDir() + "/Dictionaries/Dictionary.ABS").toStdString(), {{"cat", "котка"}});
        dictionary = std::make_unique<DictionaryWindow>(provider, programDir(), sapi4);
    }

    // Both windows are torn down while the fake main window, provider and temporary folder still
    // exist; the options window goes first since it was built on the dictionary window.
    ~OptionsWindowTest() override
    {
        options.reset();
        dictionary.reset();
    }

    // Both folders lie inside the temporary folder, so the test reads and writes nothing outside
    // it.
    QString programDir() const { return temp.path() + "/program"; }
    QString settingsFolder() const { return temp.path() + "/data/vokabo"; }
    QString settingsPath() const { return settingsFolder() + "/vokabo.ini"; }

    // Creates the settings folder first so the file can be opened; a failed open ends only this
    // helper, since gtest's fatal assertions return from the current function.
    void writeSettings(const QStringList& lines)
    {
        QDir().mkpath(settingsFolder());
        QFile f(settingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Lines are joined with CRLF and get no trailing separator, so the last line has no line
        // end.
        f.write(lines.join("\r\n").toUtf8());
    }

    // Construction reads the settings, so each test writes its file before calling this.
    void create()
    {
        options = std::make_unique<OptionsWindow>(main, *dictionary, programDir(), settingsFolder());
        // Set after the constructor, so it only shortens waits that come later.
        options->farewellWaitMs = 10;
    }

    // The keys of `section` in the order the settings file holds them.
    QStringList keysOf(const QString& section)
    {
        QStringList keys;
        QFile f(settingsPath());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QString current;
        // Decodes the whole file as windows-1251 and walks its CRLF lines; a header such as
        // [Речник] switches the current section to Речник by dropping its first and last
        // characters.
        QStringDecoder cp1251("windows-1251");
        const QString text = cp1251(f.readAll());
        for (const QString& line : text.split("\r\n")) {
            // Only lines with '=' in the wanted section count, and only the text before the first
            // '=' is kept, so Горе=30 gives Горе.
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
        // A missing child fails the test with its name and returns null.
        T* c = options->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // Declaration order matters: the temporary folder is built first and destroyed last, and the
    // provider exists before the fake main window that is built from it.
    QTemporaryDir temp;
    engine::MemoryStorageProvider provider;
    Sapi4Engine sapi4;
    FakeMainWindow main{provider};
    std::unique_ptr<DictionaryWindow> dictionary;
    std::unique_ptr<OptionsWindow> options;
};

} // namespace

TEST_F(OptionsWindowTest, CreationPushesTheSettingsIntoTheWindows)
{
    writeSettings({"[Vokabo]", "Диктор No:=2", "Запомни=0", "", "[Опции]", "Горе=120", "Ляво=140", "Граматика=0",
                   "", "[Речник]", "Горе=30", "Ляво=40", "Диктор No:=1", "Скорост=-3"});
    create();
    // Reading calls the main window's readSettings exactly once and leaves its voice at 2;
    // Запомни=0 unchecks the bookmark box.
    EXPECT_EQ(main.calls, QStringList{"readSettings"});
    EXPECT_EQ(main.voice, 2);
    EXPECT_FALSE(control<QCheckBox>("cbBookMark")->isChecked());
    // Ляво is the x and Горе the y of a window, so Ляво=140, Горе=120 puts the options window at
    // (140, 120), and Ляво=40, Горе=30 puts the dictionary window at (40, 30).
    EXPECT_EQ(options->pos(), QPoint(140, 120));
    EXPECT_FALSE(options->grammarFileOn());
    EXPECT_EQ(dictionary->pos(), QPoint(40, 30));
    EXPECT_EQ(dictionary->voiceIndex(), 1);
    EXPECT_EQ(dictionary->speed(), -3);
}

// No settings file exists here: creation still makes the settings folder, the grammar and bookmark
// options stay on, the dictionary window stays where it was built and its first voice stays
// selected.
TEST_F(OptionsWindowTest, FirstStartKeepsEveryDefault)
{
    const QPoint dictionaryAt = dictionary->pos();
    create();
    EXPECT_TRUE(QFileInfo(settingsFolder()).isDir());
    EXPECT_TRUE(options->grammarFileOn());
    EXPECT_TRUE(control<QCheckBox>("cbBookMark")->isChecked());
    EXPECT_EQ(dictionary->pos(), dictionaryAt);
    EXPECT_EQ(dictionary->voiceIndex(), 0);
}

TEST_F(OptionsWindowTest, AFailingStepEndsTheReadingSilently)
{
    writeSettings({"[Опции]", "Граматика=0", "[Речник]", "Скорост=4"});
    // A failing main-window step stops the reading before the Опции and Речник sections and shows
    // nothing, so the grammar option stays on and the dictionary speed stays 0.
    main.failReading = true;
    create();
    EXPECT_TRUE(options->grammarFileOn());
    EXPECT_EQ(dictionary->speed(), 0);

    // A stored dictionary voice beyond the list ends the reading at its application.
    options.reset();
    // Горе is read before the voice, so y becomes 30; voice 999 is out of range and leaves no
    // voice selected, index -1.
    writeSettings({"[Речник]", "Горе=30", "Диктор No:=999", "Скорост=4"});
    main.failReading = false;
    create();
    EXPECT_EQ(dictionary->y(), 30);
    EXPECT_EQ(dictionary->voiceIndex(), -1);
    EXPECT_EQ(dictionary->speed(), 4);   // the slider was set before the voice was applied
}

// Destroying the options window writes the whole settings file: the main window's writeSettings
// follows its readSettings, and each section gets its keys in a fixed order.
TEST_F(OptionsWindowTest, DestructionWritesEverySectionInOrder)
{
    writeSettings({"[Речник]", "Скорост=3"});
    create();
    main.voice = 1;
    options->move(15, 25);
    dictionary->move(35, 45);
    options.reset();

    EXPECT_EQ(main.calls, (QStringList{"readSettings", "writeSettings"}));
    EXPECT_EQ(keysOf("Vokabo"), (QStringList{"Диктор No:", "Запомни"}));
    EXPECT_EQ(keysOf("Опции"),
              (QStringList{"Горе", "Ляво", "Граматика", "Използвай герой", "Герой звук", "Герой"}));
    // Скорост leads the Речник keys because the file already held it; the keys added on writing
    // follow it.
    EXPECT_EQ(keysOf("Речник"), (QStringList{"Скорост", "Горе", "Ляво", "Диктор No:"}));
    IniFile ini(settingsPath());
    EXPECT_EQ(ini.readInteger("Vokabo", "Диктор No:", -1), 1);
    // The options window moved to (15, 25) is stored as Горе=25 and Ляво=15, and the dictionary
    // window's (35, 45) as Горе=45 and Ляво=35.
    EXPECT_EQ(ini.readInteger("Опции", "Горе", -1), 25);
    EXPECT_EQ(ini.readInteger("Опции", "Ляво", -1), 15);
    EXPECT_EQ(ini.readInteger("Опции", "Граматика", -1), 1);
    EXPECT_EQ(ini.readInteger("Опции", "Използвай герой", -1), 0);
    EXPECT_EQ(ini.readInteger("Опции", "Герой", 0), -1);   // no character installed
    EXPECT_EQ(ini.readInteger("Речник", "Горе", -1), 45);
    EXPECT_EQ(ini.readInteger("Речник", "Ляво", -1), 35);
    EXPECT_EQ(ini.readInteger("Речник", "Скорост", -1), 3);
}

TEST_F(OptionsWindowTest, MissingRecognitionDisablesTheRecognizerButtons)
{
    // The fake main window reports no recognizer, so each of the seven recognizer buttons must be
    // disabled.
    main.noRecognition = true;
    create();
    for (const char* name : {"btnUserSettings", "btnAudioVol", "btnEngineProps", "btnAudioProps", "btnTrainMic",
                             "btnLexicon", "btnTrainGeneral"})
        EXPECT_FALSE(control<QPushButton>(name)->isEnabled()) << name;
}

TEST_F(OptionsWindowTest, NoCharacterFilesDisablesTheCharacterOptions)
{
    // The program folder has no chars folder in this fixture, so no character is offered: both
    // character boxes are unchecked and disabled, the label names the characters to install and
    // the main window gets no agent.
    create();
    EXPECT_TRUE(options->noCharacters());
    EXPECT_FALSE(options->characterInUse());
    EXPECT_EQ(control<QComboBox>("cbAgents")->count(), 0);
    for (const char* name : {"cbMSAgent", "cbMSAgentSound"}) {
        EXPECT_FALSE(control<QCheckBox>(name)->isChecked()) << name;
        EXPECT_FALSE(control<QCheckBox>(name)->isEnabled()) << name;
    }
    EXPECT_EQ(control<QLabel>("lblAgentErrText")->text(), "Инсталирайте само герои: Merlin, Peddy, Genie!");
    EXPECT_EQ(main.agent(), nullptr);
}

TEST(CharacterFiles, OnlyMerlinPeedyAndGenieAreOffered)
{
    QTemporaryDir dir;
    // Creates empty files: only .acs files whose base name is an accepted character are listed,
    // without the extension and with the name's case kept, so robby, genie.txt and merlin2 are
    // left out.
    for (const char* name : {"Peedy.acs", "robby.acs", "merlin.acs", "genie.txt", "merlin2.acs"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(listCharacters(dir.path()), (QStringList{"merlin", "Peedy"}));
    // A folder that does not exist gives an empty list.
    EXPECT_EQ(listCharacters(dir.filePath("none")), QStringList{});
}

namespace {

// The shipped characters beside this test program, copied into the program folder.
class OptionsWithCharacters : public OptionsWindowTest {
protected:
    OptionsWithCharacters()
    {
        // Copies merlin and peedy from the chars folder beside the test program into the program
        // folder's chars folder.
        const QString shipped = QCoreApplication::applicationDirPath() + "/chars";
        QDir().mkpath(programDir() + "/chars");
        for (const char* name : {"merlin", "peedy"})
            QFile::copy(characterFile(shipped, name), characterFile(programDir() + "/chars", name));
        // An empty robby.acs adds a file that must not be offered, so the combo box holds only the
        // two accepted names.
        QFile other(programDir() + "/chars/robby.acs");
        other.open(QIODevice::WriteOnly);
    }

    // Needs both an agent and a current character in the fake main window; looks the character up
    // in the agent's collection by the current character's name.
    platform::Character& loaded() { return main.agent()->characters().character(main.character->name()); }
};

} // namespace

TEST_F(OptionsWithCharacters, LoadsTheFirstCharacterAndAppliesTheStoredChoice)
{
    // Герой=1 chooses the second of the two offered names, peedy; Използвай герой=1 turns the
    // character on and Герой звук=0 turns its sound effects off.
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
    // The character's finished requests reach the main window.
    QElapsedTimer clock;
    clock.start();
    // Processes events in 20 ms slices for at most 10 seconds until the character reports a
    // finished request.
    while (main.finishedRequests.isEmpty() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(main.finishedRequests.isEmpty());

    options.reset();   // waves goodbye, unloads and frees the control
    EXPECT_EQ(main.agent(), nullptr);
    EXPECT_TRUE(main.calls.contains("setAgent null"));
    // The stored choice is written back unchanged when the window goes.
    IniFile ini(settingsPath());
    EXPECT_EQ(ini.readInteger("Опции", "Герой", -1), 1);
    EXPECT_EQ(ini.readInteger("Опции", "Използвай герой", -1), 1);
    EXPECT_EQ(ini.readInteger("Опции", "Герой звук", -1), 0);
}

TEST_F(OptionsWithCharacters, ChoosingADeletedCharacterAsksToLoadOne)
{
    // The catcher is made after creation, so it records only the message boxes raised by the
    // choice below.
    create();
    MessageCatcher messages;
    // Deleting peedy's file after the list was filled leaves an offered name that cannot be
    // loaded.
    QFile::remove(characterFile(programDir() + "/chars", "peedy"));
    control<QComboBox>("cbAgents")->setCurrentIndex(1);
    // Calls the change handler directly; the failed load shows one message, disables the character
    // box and leaves no character loaded, not even merlin.
    options->cbAgentsChange();
    EXPECT_EQ(messages.texts, QStringList{"Заредете Герой"});
    EXPECT_FALSE(control<QCheckBox>("cbMSAgent")->isEnabled());
    EXPECT_EQ(main.character, nullptr);
    EXPECT_EQ(main.agent()->characters().names(), QStringList{});
}
