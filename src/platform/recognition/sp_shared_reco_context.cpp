/*
 * Drives one Sphinx decoder for all grammars of a context. It tracks the active grammar and mode
 * (rules, dictation or none), feeds captured audio to the decoder and emits each hypothesis as a
 * recognition result. Grammars report changes through grammarChanged or grammarGone, the listenTo…
 * methods and stopListening switch the decoder, and updateMicrophone makes capture match. A
 * lexicon or threshold change replaces the decoder, reloads the lexicon words and re-enters the
 * mode that was active.
 */
#include "platform/recognition/sp_shared_reco_context.h"

#include "platform/audio/audio_devices.h"
#include "platform/platform_error.h"
#include "platform/recognition/pronouncer.h"

#include <QStandardPaths>

namespace platform {

namespace {

QString lexiconPath(const RecognizerSetup& s)
{
    return s.userDataDir + "/lexicon.txt";
}

QString profilePath(const RecognizerSetup& s)
{
    return s.userDataDir + "/recognizer.ini";
}

} // namespace

RecognizerSetup RecognizerSetup::defaults()
{
    RecognizerSetup s;
    s.modelDir = VOKABO_SPHINX_MODEL_DIR "/en-us";
    s.userDataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/vokabo";
    return s;
}

SpSharedRecoContext::SpSharedRecoContext(const RecognizerSetup& setup, QObject* parent)
    : QObject(parent),
      setup_(setup),
      profile_(RecognizerProfile::load(profilePath(setup))),
      lexicon_(lexiconPath(setup)),
      decoder_(std::make_unique<SphinxDecoder>(DecoderSettings{setup.modelDir.toStdString(), profile_.vadThreshold()})),
      recognizer_(*this)
{
    // A new decoder knows only the model's dictionary, so the user lexicon is added before any
    // grammar can use its words.
    loadLexiconWords();
    connect(&capture_, &AudioCapture::audio, this,
            [this](const std::vector<std::int16_t>& samples) { feedAudio(samples); });
}

SpSharedRecoContext::~SpSharedRecoContext() = default;

std::unique_ptr<RecoGrammar> SpSharedRecoContext::createGrammar(std::int64_t id)
{
    return std::unique_ptr<RecoGrammar>(new RecoGrammar(*this, id));
}

bool SpSharedRecoContext::isListening() const
{
    return mode_ != Mode::None;
}

void SpSharedRecoContext::loadLexiconWords()
{
    for (const auto& [word, phones] : lexicon_.entries()) {
        // A lexicon line that the model cannot take is skipped rather than losing the rest.
        try {
            decoder_->addWord(word, phones);
        } catch (const PlatformError&) {
        }
    }
}

void SpSharedRecoContext::grammarChanged(RecoGrammar* grammar, Change change)
{
    switch (change) {
    case Change::RulesOn:
        listenToRules(grammar);
        break;
    case Change::DictationOn:
        listenToDictation(grammar);
        break;
    case Change::RulesOff:
        // Turning rules off matters only for the grammar the context listens to in rules mode.
        // That grammar falls back to its own dictation if dictation is still on.
        if (activeGrammar_ == grammar && mode_ == Mode::Rules) {
            if (grammar->dictationActive())
                listenToDictation(grammar);
            else
                stopListening();
        }
        break;
    case Change::DictationOff:
        if (activeGrammar_ == grammar && mode_ == Mode::Dictation) {
            if (!grammar->activePhrases().isEmpty())
                listenToRules(grammar);
            else
                stopListening();
        }
        break;
    }
    // Reached only when the switch did not throw, so a failed activation leaves capture as it was.
    updateMicrophone();
}

void SpSharedRecoContext::grammarGone(RecoGrammar* grammar)
{
    if (activeGrammar_ == grammar) {
        stopListening();
        updateMicrophone();
    }
}

void SpSharedRecoContext::listenToRules(RecoGrammar* grammar)
{
    PhraseVocabulary vocabulary(
        grammar->activePhrases(), [this](const std::string& w) { return decoder_->hasWord(w); },
        [](const std::string& w) { return englishPronunciation(w); });
    // The context's fields are set only after the decoder took the new words and grammar, so a
    // throw leaves the previous mode in place.
    if (vocabulary.isEmpty())
        throw PlatformError("Recognizer: no phrase of the grammar can be pronounced");
    // New words go in before useGrammar because the JSGF text names them.
    for (const auto& [word, phones] : vocabulary.newWords())
        decoder_->addWord(word, phones);
    decoder_->useGrammar(vocabulary.jsgf());
    vocabulary_ = std::move(vocabulary);
    activeGrammar_ = grammar;
    mode_ = Mode::Rules;
}

void SpSharedRecoContext::listenToDictation(RecoGrammar* grammar)
{
    decoder_->useDictation();
    vocabulary_.reset();
    activeGrammar_ = grammar;
    mode_ = Mode::Dictation;
}

void SpSharedRecoContext::stopListening()
{
    decoder_->stopListening();
    vocabulary_.reset();
    activeGrammar_ = nullptr;
    mode_ = Mode::None;
}

void SpSharedRecoContext::updateMicrophone()
{
    const bool wanted = setup_.useMicrophone && isListening();
    if (wanted && !capture_.isActive())
        capture_.start(audioInputById(profile_.inputDeviceId));
    else if (!wanted && capture_.isActive())
        capture_.stop();
}

void SpSharedRecoContext::feedAudio(std::span<const std::int16_t> samples)
{
    samplesHeard_ += std::int64_t(samples.size());
    for (const std::string& hypothesis : decoder_->process(samples))
        deliver(hypothesis);
}

void SpSharedRecoContext::endAudio()
{
    if (auto hypothesis = decoder_->finish())
        deliver(*hypothesis);
}

void SpSharedRecoContext::deliver(const std::string& hypothesis)
{
    RecoResult result;
    // Only rules mode has a vocabulary, which turns the word sequence back into the phrase as
    // written. Dictation text is passed on as the decoder gives it.
    result.text = vocabulary_ ? vocabulary_->phraseFor(hypothesis) : QString::fromStdString(hypothesis);
    // Counted from every sample fed so far and truncated to whole milliseconds, it marks the end
    // of the chunk that produced the hypothesis, not the start of the utterance.
    result.streamPositionMs = samplesHeard_ * 1000 / AudioCapture::kSampleRate;
    emit recognition(result);
}

void SpSharedRecoContext::applyLexicon()
{
    lexicon_.save();
    // The decoder cannot forget words, so removed or changed ones need a fresh one.
    rebuildDecoder();
}

void SpSharedRecoContext::setProfile(const RecognizerProfile& profile)
{
    // Both are compared with the old profile before it is overwritten. Saving first means that a
    // write failure throws before anything changes.
    const bool reload = profile.vadThreshold() != profile_.vadThreshold();
    const bool newDevice = profile.inputDeviceId != profile_.inputDeviceId;
    profile.save(profilePath(setup_));
    profile_ = profile;
    if (reload)
        rebuildDecoder();
    // Stopping capture lets updateMicrophone start it again on the new device.
    if (newDevice)
        capture_.stop();
    updateMicrophone();
}

void SpSharedRecoContext::rebuildDecoder()
{
    auto decoder = std::make_unique<SphinxDecoder>(
        DecoderSettings{setup_.modelDir.toStdString(), profile_.vadThreshold()});
    decoder_ = std::move(decoder);
    loadLexiconWords();
    RecoGrammar* grammar = activeGrammar_;
    const Mode mode = mode_;
    // Clearing the mode first makes listenToRules build the vocabulary again, which adds back the
    // new words the old decoder had learned.
    mode_ = Mode::None;
    activeGrammar_ = nullptr;
    vocabulary_.reset();
    if (mode == Mode::Rules)
        listenToRules(grammar);
    else if (mode == Mode::Dictation)
        listenToDictation(grammar);
    updateMicrophone();
}

QString SpSharedRecoContext::pronunciation(const QString& word) const
{
    const std::string w = word.trimmed().toLower().toStdString();
    // The decoder's dictionary, lexicon words included, comes before espeak-ng's pronunciation.
    std::string phones = decoder_->pronunciation(w);
    if (phones.empty())
        phones = englishPronunciation(w);
    return QString::fromStdString(phones);
}

} // namespace platform
