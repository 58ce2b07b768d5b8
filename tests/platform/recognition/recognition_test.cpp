/*
 * Tests SpSharedRecoContext end to end without a microphone: espeak-ng speech is fed in through
 * feedAudio and endAudio, and results arrive through the recognition signal. A suite-wide context
 * serves the grammar tests, where a grammar is created, loaded from a Windows-1251 file and
 * listens only once a rule is activated. The dictation and setup tests build their own context.
 * Bad files, rule ids and states, a missing model and a grammar used after its context is gone all
 * throw PlatformError.
 */
#include "platform/platform_error.h"
#include "platform/recognition/sp_shared_reco_context.h"
#include "platform/recognition/spoken_audio.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

using platform::PlatformError;
using platform::RecoResult;
using platform::SpSharedRecoContext;

// One recognition context with the installed model, the user's data in a fresh folder and no
// microphone, shared by the tests of this suite (loading the model is the slow part); each test's
// grammars are gone when it ends, so the context is idle again.
class Recognition : public ::testing::Test {
protected:
    // Built once for the whole suite; the raw pointers stay valid until TearDownTestSuite deletes
    // them.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        platform::RecognizerSetup s = platform::RecognizerSetup::defaults();
        // User data goes into the temporary folder, so words and settings gained in one run never
        // carry into another.
        s.userDataDir = dir_->path();
        s.useMicrophone = false;
        context_ = new SpSharedRecoContext(s);
    }

    static void TearDownTestSuite()
    {
        // The context is deleted before the folder that holds its user data.
        delete context_;
        delete dir_;
    }

    // Writes a grammar file of `words` as the pronunciation exercise does (Windows-1251, CRLF).
    QString writeGrammar(const QStringList& words)
    {
        // Every call writes the same path, overwriting the previous grammar file.
        const QString path = dir_->filePath("grammar.xml");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<GRAMMAR>\r\n  <DEFINE>\r\n\t<ID NAME=\"RID_start\" VAL=\"1\"/>\r\n  </DEFINE>\r\n"
                "  <RULE NAME=\"start\" ID=\"RID_start\" TOPLEVEL=\"ACTIVE\">\r\n\t<L>\r\n");
        for (const QString& w : words)
            f.write("\t  <P>" + w.toLatin1() + "</P>\r\n");
        f.write("\t</L>\r\n  </RULE>\r\n</GRAMMAR>\r\n");
        return path;
    }

    // What the context recognises in `text` spoken by espeak-ng.
    QStringList hear(const QString& text)
    {
        QStringList heard;
        // Connected only for this call and disconnected after, so results from one hear never land
        // in another's list; the list is read right after endAudio, so results must be delivered
        // by then.
        const auto connection = QObject::connect(context_, &SpSharedRecoContext::recognition,
                                                 [&](const RecoResult& r) { heard.append(r.text); });
        context_->feedAudio(testing_support::spokenAudio(text));
        context_->endAudio();
        QObject::disconnect(connection);
        return heard;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline SpSharedRecoContext* context_ = nullptr;
};

TEST_F(Recognition, GrammarOfTenWordsRecognisesSpokenWords)
{
    const QStringList words = {"house", "apple", "Window", "garden", "yellow",
                               "teacher", "mountain", "river", "kitchen", "zorblat"};
    // A new grammar does not listen until its file is loaded and a rule is switched on with state
    // 1.
    const auto grammar = context_->createGrammar(0);
    grammar->cmdLoadFromFile(writeGrammar(words), 1);
    grammar->cmdSetRuleIdState(0, 1);
    EXPECT_TRUE(context_->isListening());
    EXPECT_FALSE(context_->isCapturing()) << "no microphone in this setup";

    int right = 0;
    for (const QString& w : words) {
        const QStringList heard = hear(" " + w);
        ASSERT_EQ(heard.size(), 1) << w.toStdString();
        // Counts exact matches; every word must still yield exactly one result, and at least 9 of
        // the 10 must be heard right.
        right += heard[0] == w;
        EXPECT_EQ(heard[0], w) << "a grammar answers with its phrase as written";
    }
    EXPECT_GE(right, 9);
    std::cout << "recognised right: " << right << "/10\n";
}

TEST_F(Recognition, ListensOnlyWhileItsGrammarIsActive)
{
    auto grammar = context_->createGrammar(0);
    grammar->cmdLoadFromFile(writeGrammar({"house", "garden"}), 1);
    // A grammar that is loaded but not active produces no result for speech.
    EXPECT_TRUE(hear("house").isEmpty()) << "nothing active yet";

    grammar->cmdSetRuleIdState(0, 1);
    // Dictation is switched on and off again while the rule stays active, so "garden" is still
    // heard through the rule.
    grammar->dictationSetState(1);
    EXPECT_TRUE(context_->isListening());
    grammar->dictationSetState(0);
    EXPECT_EQ(hear("garden"), QStringList{"garden"}) << "back to the rules";

    grammar->cmdSetRuleIdState(0, 0);
    EXPECT_FALSE(context_->isListening());

    // The rule is switched on again so that destroying this grammar is checked not to stop the
    // replacement's dictation.
    grammar->cmdSetRuleIdState(1, 1);
    auto replacement = context_->createGrammar(0);
    replacement->dictationSetState(1);
    grammar.reset(); // the replaced grammar goes; the new one keeps listening
    EXPECT_TRUE(context_->isListening());
    replacement.reset();
    // With neither grammar left, the context stops listening.
    EXPECT_FALSE(context_->isListening());
}

TEST_F(Recognition, BadGrammarsFailClearly)
{
    const auto grammar = context_->createGrammar(0);
    // Activating a rule before any file is loaded throws.
    EXPECT_THROW(grammar->cmdSetRuleIdState(0, 1), PlatformError) << "no rules loaded";
    EXPECT_THROW(grammar->cmdLoadFromFile(dir_->filePath("missing.xml"), 1), PlatformError);
    EXPECT_THROW(grammar->cmdLoadFromFile(writeGrammar({"salt & pepper", "house"}), 1), PlatformError);
    EXPECT_THROW(grammar->cmdLoadFromFile(writeGrammar({"<b>bold</b>"}), 1), PlatformError);
    // A load argument other than 1 is refused even for a valid file.
    EXPECT_THROW(grammar->cmdLoadFromFile(writeGrammar({"house"}), 2), PlatformError);

    grammar->cmdLoadFromFile(writeGrammar({"house"}), 1);
    EXPECT_THROW(grammar->cmdSetRuleIdState(7, 1), PlatformError) << "no rule with that id";
    // States other than 0 and 1 are refused.
    EXPECT_THROW(grammar->cmdSetRuleIdState(0, 5), PlatformError);
    // Failed loads and activations leave the context not listening.
    EXPECT_FALSE(context_->isListening());
}

// Free dictation of synthetic speech is far from perfect, and what it makes of a sentence depends
// on the words the dictionary has gained; a fresh context keeps the result the same every run.
TEST(Dictation, ReturnsTextForASentence)
{
    QTemporaryDir dir;
    platform::RecognizerSetup s = platform::RecognizerSetup::defaults();
    s.userDataDir = dir.path();
    s.useMicrophone = false;
    SpSharedRecoContext context(s);
    const auto grammar = context.createGrammar(0);
    grammar->dictationSetState(1);
    QStringList heard;
    QObject::connect(&context, &SpSharedRecoContext::recognition, [&](const RecoResult& r) { heard.append(r.text); });
    context.feedAudio(testing_support::spokenAudio("The weather is nice today."));
    context.endAudio();
    ASSERT_EQ(heard.size(), 1);
    std::cout << "dictation heard: " << heard[0].toStdString() << "\n";
    // Only the start of the text is checked, in lower case, since the rest of a dictated sentence
    // may come out garbled.
    EXPECT_TRUE(heard[0].startsWith("the weather is")) << heard[0].toStdString();
}

TEST(RecognitionSetup, MissingModelIsAClearFailure)
{
    QTemporaryDir dir;
    platform::RecognizerSetup s;
    s.modelDir = dir.filePath("no-model");
    s.userDataDir = dir.path();
    s.useMicrophone = false;
    // A default-constructed setup with a model folder that does not exist must fail in the
    // constructor.
    EXPECT_THROW(SpSharedRecoContext context(s), PlatformError);
}

TEST(RecognitionSetup, GrammarOutlivingItsContextFailsClearly)
{
    QTemporaryDir dir;
    platform::RecognizerSetup s = platform::RecognizerSetup::defaults();
    s.userDataDir = dir.path();
    s.useMicrophone = false;
    auto context = std::make_unique<SpSharedRecoContext>(s);
    auto grammar = context->createGrammar(0);
    // The context is destroyed while the grammar is still held, so the grammar's next call must
    // throw.
    context.reset();
    EXPECT_THROW(grammar->dictationSetState(1), PlatformError);
}

} // namespace
