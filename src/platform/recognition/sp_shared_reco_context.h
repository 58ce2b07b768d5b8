#pragma once

#include "platform/audio/audio_capture.h"
#include "platform/recognition/phrase_vocabulary.h"
#include "platform/recognition/reco_grammar.h"
#include "platform/recognition/recognizer_profile.h"
#include "platform/recognition/sp_recognizer.h"
#include "platform/recognition/sphinx_decoder.h"
#include "platform/recognition/user_lexicon.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace platform {

// Where the recognizer finds its model and keeps the user's data.
struct RecognizerSetup {
    QString modelDir;      // pocketsphinx's en-us model folder
    QString userDataDir;   // the user lexicon "lexicon.txt" and the profile "recognizer.ini"
    bool useMicrophone = true;

    // pocketsphinx's installed model, the user's data folder + "/vokabo", the microphone on.
    static RecognizerSetup defaults();
};

// One recognised phrase: its text (for a command grammar, the phrase as the grammar file wrote
// it) and where in the audio stream it ended.
struct RecoResult {
    QString text;
    std::int64_t streamPositionMs = 0;
};

// The recognition context: a pocketsphinx decoder with the en-us model, the user lexicon, and the
// grammars that say what to listen for. While a grammar has rules or dictation active, audio
// from the microphone (when there is one) and from feedAudio is cut into utterances by
// speech/silence detection and each recognised utterance is reported, on the owner's thread.
class SpSharedRecoContext : public QObject {
    Q_OBJECT
public:
    // Loads the model and the user's lexicon and profile. Throws PlatformError when the model is
    // missing or unusable.
    explicit SpSharedRecoContext(const RecognizerSetup& setup = RecognizerSetup::defaults(),
                                 QObject* parent = nullptr);
    ~SpSharedRecoContext() override;

    // A new, empty grammar with `id`. It may outlive the context (its calls then fail).
    std::unique_ptr<RecoGrammar> createGrammar(std::int64_t id);

    // The recognizer's settings dialogs.
    SpRecognizer& recognizer() { return recognizer_; }

    // Feeds 16 kHz mono 16-bit audio as if it came from the microphone; recognitions are
    // signalled before it returns.
    void feedAudio(std::span<const std::int16_t> samples);

    // Ends an utterance still going on at the end of fed audio and signals its recognition.
    void endAudio();

    // True while a grammar has rules or dictation active.
    bool isListening() const;

    // True while the microphone is being recorded.
    bool isCapturing() const { return capture_.isActive(); }

    // The user lexicon. After changing it, applyLexicon() saves it and reloads the decoder with
    // it (and with what is being listened for). Throws PlatformError when the lexicon cannot be
    // saved or the model reloaded.
    UserLexicon& lexicon() { return lexicon_; }
    void applyLexicon();

    const RecognizerProfile& profile() const { return profile_; }

    // Saves `profile` and applies it: a changed sensitivity reloads the decoder (with the
    // lexicon and what is being listened for), a changed device switches the microphone. Throws
    // PlatformError when the profile cannot be saved or the model reloaded.
    void setProfile(const RecognizerProfile& profile);

    // The pronunciation the recognizer uses for `word`: the dictionary's (user lexicon included),
    // else one made from espeak-ng's phonemes; ARPAbet phones separated by blanks.
    QString pronunciation(const QString& word) const;

signals:
    void recognition(const platform::RecoResult& result);

private:
    friend class RecoGrammar;
    enum class Change { RulesOn, RulesOff, DictationOn, DictationOff };
    enum class Mode { None, Rules, Dictation };

    void grammarChanged(RecoGrammar* grammar, Change change);
    void grammarGone(RecoGrammar* grammar);
    void listenToRules(RecoGrammar* grammar);
    void listenToDictation(RecoGrammar* grammar);
    void stopListening();
    void loadLexiconWords();
    void rebuildDecoder();
    void updateMicrophone();
    void deliver(const std::string& hypothesis);

    RecognizerSetup setup_;
    RecognizerProfile profile_;
    UserLexicon lexicon_;
    std::unique_ptr<SphinxDecoder> decoder_;
    std::optional<PhraseVocabulary> vocabulary_;
    RecoGrammar* activeGrammar_ = nullptr;
    Mode mode_ = Mode::None;
    std::int64_t samplesHeard_ = 0;
    AudioCapture capture_;
    SpRecognizer recognizer_;
};

} // namespace platform
