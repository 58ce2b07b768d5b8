/*
 * Tests the recognizer's user data and dialogs. UserLexicon keeps words and their phones in a text
 * file, and RecognizerProfile maps a sensitivity to a voice-activity threshold and saves it to an
 * ini file. The dialogs act on a suite-wide context whose user data sits in a temporary folder;
 * their edits reach the context and the files at once, so the tests read lexicon.txt and
 * recognizer.ini from that folder afterwards.
 */
#include "platform/platform_error.h"
#include "platform/recognition/dialogs/add_remove_word_dialog.h"
#include "platform/recognition/dialogs/audio_properties_dialog.h"
#include "platform/recognition/dialogs/level_dialog.h"
#include "platform/recognition/dialogs/level_meter.h"
#include "platform/recognition/dialogs/reco_profile_dialog.h"
#include "platform/recognition/recognizer_profile.h"
#include "platform/recognition/sp_shared_reco_context.h"
#include "platform/recognition/user_lexicon.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using platform::PlatformError;
using platform::RecognizerProfile;
using platform::UserLexicon;

TEST(UserLexicon, KeepsWordsInItsFile)
{
    QTemporaryDir dir;
    // The "sub" folder does not exist yet, and the reread below finds the file, so save creates
    // it.
    const QString path = dir.filePath("sub/lexicon.txt");
    UserLexicon lexicon(path);
    EXPECT_TRUE(lexicon.entries().empty()) << "a missing file is an empty lexicon";
    // The word is trimmed and lowercased and the phones uppercased with runs of spaces collapsed;
    // the reread expects "zorblat" with "Z AO R B L AE T".
    lexicon.add(" Zorblat ", "z ao r  b l ae t");
    lexicon.add("vokabo", "V OW K AA B OW");
    // Refused in turn: a word with a space, an empty word, an unknown phone "XX", and phones that
    // are only blank.
    EXPECT_THROW(lexicon.add("two words", "T UW"), PlatformError);
    EXPECT_THROW(lexicon.add("", "T UW"), PlatformError);
    EXPECT_THROW(lexicon.add("word", "W XX D"), PlatformError);
    EXPECT_THROW(lexicon.add("word", " "), PlatformError);
    // Removal ignores case: "VOKABO" removes "vokabo", and a second removal finds nothing and
    // returns false.
    EXPECT_TRUE(lexicon.remove("VOKABO"));
    EXPECT_FALSE(lexicon.remove("vokabo"));
    lexicon.save();

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::Append));
    // Bad lines are appended after the save: one has no tab, one has an unknown phone; reading
    // skips both and keeps the single good entry.
    f.write("broken line without tab\nbad\tQQ\n");
    f.close();
    const UserLexicon reread(path);
    ASSERT_EQ(reread.entries().size(), 1u);
    EXPECT_EQ(reread.entries().at("zorblat"), "Z AO R B L AE T");
}

TEST(RecognizerProfile, SensitivityToThresholdAndBack)
{
    struct Case { int sensitivity; double threshold; };
    // Sensitivity 1 gives 3.5, 5 gives 2.0 and 10 gives 1.1; out-of-range values are clamped, so 0
    // reads as 1 and 11 as 10.
    for (const Case c : {Case{1, 3.5}, Case{5, 2.0}, Case{10, 1.1}, Case{0, 3.5}, Case{11, 1.1}}) {
        RecognizerProfile p;
        p.sensitivity = c.sensitivity;
        EXPECT_NEAR(p.vadThreshold(), c.threshold, 1e-9) << c.sensitivity;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("recognizer.ini");
    // A file that does not exist loads with the default sensitivity.
    EXPECT_EQ(RecognizerProfile::load(path).sensitivity, RecognizerProfile::kDefaultSensitivity);
    RecognizerProfile p;
    p.sensitivity = 8;
    p.inputDeviceId = "mic-7";
    p.save(path);
    const RecognizerProfile back = RecognizerProfile::load(path);
    EXPECT_EQ(back.sensitivity, 8);
    EXPECT_EQ(back.inputDeviceId, "mic-7");
}

// The recognizer's dialogs over a context with its user data in a fresh folder.
class RecognizerDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        platform::RecognizerSetup s = platform::RecognizerSetup::defaults();
        s.userDataDir = dir_->path();
        s.useMicrophone = false;
        context_ = new platform::SpSharedRecoContext(s);
    }

    static void TearDownTestSuite()
    {
        delete context_;
        delete dir_;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline platform::SpSharedRecoContext* context_ = nullptr;
};

TEST_F(RecognizerDialogs, SupportedTypes)
{
    platform::SpRecognizer& r = context_->recognizer();
    struct Case { const char* type; bool supported; };
    for (const Case c : {Case{"MicTraining", true}, Case{"AudioVolume", true}, Case{"AudioProperties", true},
                         Case{"AddRemoveWord", true}, Case{"RecoProfileProperties", true},
                         Case{"UserTraining", false}, Case{"EngineProperties", false}, Case{"", false}}) {
        // Supported types create a dialog with the given title; unsupported types and the empty
        // type return null, and displayUI with one throws.
        EXPECT_EQ(r.isUISupported(c.type), c.supported) << c.type;
        const auto dialog = r.createDialog(nullptr, "Title", c.type);
        EXPECT_EQ(dialog != nullptr, c.supported) << c.type;
        if (dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Title");
        }
    }
    EXPECT_THROW(r.displayUI(nullptr, "Speaker Training", "UserTraining"), PlatformError);
}

TEST_F(RecognizerDialogs, LevelDialogsWithoutAMicrophoneSaySo)
{
    platform::LevelDialog check(*context_, platform::LevelDialog::Purpose::MicrophoneCheck);
    EXPECT_FALSE(check.hasMicrophone());
    // The labels are found by their object names "status" and "testPhrase".
    EXPECT_EQ(check.findChild<QLabel*>("status")->text(), "No microphone was found.");
    EXPECT_TRUE(check.findChild<QLabel*>("testPhrase")->text().contains(platform::LevelDialog::testPhrase()));
    EXPECT_EQ(check.meter()->fill(), 0);
    check.meter()->setLevel(1.0);
    EXPECT_EQ(check.meter()->fill(), 1.0);
    check.meter()->setLevel(0.01); // −40 dB
    // A level of 0.01 fills a third of the meter, not a hundredth, so the fill follows decibels
    // rather than raw amplitude.
    EXPECT_NEAR(check.meter()->fill(), 1.0 / 3, 1e-9);
}

TEST_F(RecognizerDialogs, AddRemoveWordEditsTheLexiconTheRecognizerUses)
{
    platform::AddRemoveWordDialog dialog(*context_);
    dialog.word()->setText("Zorblat");
    // suggest fills the phones field from espeak-ng for the typed word.
    dialog.suggest();
    EXPECT_FALSE(dialog.phones()->text().isEmpty()) << "suggested from espeak-ng";
    const QString own = "Z ER B L IH T"; // unlike espeak-ng's
    EXPECT_NE(dialog.phones()->text(), own);
    dialog.phones()->setText(own);
    dialog.addWord();
    EXPECT_TRUE(dialog.error()->text().isEmpty()) << dialog.error()->text().toStdString();
    EXPECT_EQ(dialog.words()->count(), 1);
    EXPECT_EQ(context_->pronunciation("zorblat"), own);
    // A fresh UserLexicon reading lexicon.txt finds the word, so addWord writes the file straight
    // away.
    EXPECT_EQ(UserLexicon(dir_->filePath("lexicon.txt")).entries().size(), 1u) << "saved at once";

    dialog.phones()->setText("not phones");
    dialog.addWord();
    // Phones that fail the lexicon's check leave an error message instead of adding the word.
    EXPECT_FALSE(dialog.error()->text().isEmpty());

    // The word was added as "Zorblat" and is removed under its lowercase spelling.
    dialog.word()->setText("zorblat");
    dialog.removeWord();
    EXPECT_EQ(dialog.words()->count(), 0);
    // Once removed, the context no longer gives the user's own phones for the word.
    EXPECT_NE(context_->pronunciation("zorblat"), own) << "gone from the recognizer";
}

TEST_F(RecognizerDialogs, ProfileAndDeviceChoicesAreSaved)
{
    platform::RecoProfileDialog profile(*context_);
    profile.sensitivity()->setValue(7);
    // accept applies the slider's value to the context's profile and writes recognizer.ini.
    profile.accept();
    EXPECT_EQ(profile.result(), QDialog::Accepted);
    EXPECT_EQ(context_->profile().sensitivity, 7);
    EXPECT_EQ(RecognizerProfile::load(dir_->filePath("recognizer.ini")).sensitivity, 7);

    platform::AudioPropertiesDialog devices(*context_);
    EXPECT_EQ(devices.devices()->currentIndex(), 0) << "the default device";
    devices.accept();
    // Accepting the default device at index 0 stores an empty device id.
    EXPECT_EQ(context_->profile().inputDeviceId, QByteArray());
}

} // namespace
