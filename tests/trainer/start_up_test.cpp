#include <QComboBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include "dictionary_fixture.h"
#include "engine/access/memory_storage.h"
#include "message_catcher.h"
#include "trainer/about_window.h"
#include "trainer/advisor_window.h"
#include "trainer/dictionary_window.h"
#include "trainer/ini_file.h"
#include "trainer/message_box.h"
#include "trainer/options_window.h"
#include "trainer/vokabo_window.h"
#include "trainer/vokabo_window_link.h"
#include "word_file_fixture.h"

// The five windows made and destroyed in the program's order, joined as the main block joins
// them: the dictionary exchanges words with the main window's word file, the options window
// reads the settings into both and writes them back at exit, the advisor shares the settings.
TEST(StartUp, WindowsJoinedAsTheProgramJoinsThem)
{
    QTemporaryDir temp;
    const QString settingsFolder = temp.path() + "/vokabo";
    engine::MemoryStorageProvider storage;
    MessageCatcher messages;
    // No recognizer model: recognition is missing, and the advisor says so.
    const platform::RecognizerSetup recognition{.modelDir = temp.path() + "/no-model",
                                                .userDataDir = temp.path(),
                                                .useMicrophone = false};
    VokaboWindow form1(storage, recognition);
    createDictionaryFile(storage, (form1.programDir() + "/Dictionaries/Dictionary.ABS").toStdString(),
                         {{"cat", "котка"}});
    createWordFile(storage, "/words.abs", "words", {{"dog", "куче"}, {"cat", "друго"}, {"sun", "слънце"}});
    VokaboWindowLink link(form1);
    AboutWindow about;
    DictionaryWindow dictionary(storage, form1.programDir(), form1.sapi4());
    dictionary.setWordFileLink(&link);
    {
        OptionsWindow options(link, dictionary, form1.programDir(), settingsFolder);
        options.farewellWaitMs = 0;
        form1.attachOptions(options.characterList(), options.grammarFileOption());
        AdvisorWindow advisor({form1.sapi5Missing(), form1.recognitionMissing(), options.noCharacters()},
                              options.settings());
        form1.setCompanionWindows(&about, &dictionary, &options, &advisor);
        QObject::connect(&form1, &VokaboWindow::sbSaveToDictClicked, &dictionary,
                         [&] { runGuarded([&] { dictionary.saveWordFile(); }, &form1); });

        EXPECT_TRUE(form1.recognitionMissing());
        EXPECT_TRUE(advisor.isVisible());
        EXPECT_TRUE(options.characterInUse());   // the shipped characters beside the program
        EXPECT_FALSE(form1.controls().Memo1->toPlainText().isEmpty());

        form1.openWordFile("/words.abs");
        form1.table1().next();
        form1.controls().sbtnAlwaysSpeech->setChecked(true);
        form1.controls().sbSaveToDict->click();
        EXPECT_FALSE(form1.controls().sbtnAlwaysSpeech->isChecked());
        EXPECT_EQ(form1.table1().recNo(), 2);
        engine::Table& dict = dictionary.table();
        EXPECT_EQ(dict.recordCount(), 3);
        dict.first();
        EXPECT_EQ(dict.fieldNamed("transl").asString(), "котка");   // the entry it had stays

        dictionary.move(31, 42);
    }
    EXPECT_EQ(messages.texts, QStringList{});
    IniFile ini(settingsFolder + "/vokabo.ini");
    EXPECT_EQ(ini.readString("Vokabo", "Име на база", ""), "/words.abs");
    EXPECT_EQ(ini.readInteger("Vokabo", "Позиция", 0), 2);
    EXPECT_EQ(ini.readInteger("Опции", "Герой", -1), 0);
    EXPECT_EQ(ini.readInteger("Речник", "Ляво", 0), 31);
    EXPECT_EQ(ini.readInteger("Речник", "Горе", 0), 42);
    EXPECT_EQ(ini.readString("Error", "Show", ""), "0");
}
