/*
 * Wraps one pocketsphinx decoder and cuts incoming audio into utterances. The constructor checks
 * the model files and builds the decoder. useGrammar or useDictation picks a search and opens an
 * utterance. process feeds the audio to the decoder in 100 ms chunks and closes an utterance when
 * speech turns into silence. finish closes an utterance that is still in speech. The listening_,
 * inUtterance_ and inSpeech_ flags hold the state between calls: until a search is chosen, process
 * drops all audio, and stopListening brings it back to that state.
 */
#include "platform/recognition/sphinx_decoder.h"

#include "platform/platform_error.h"
#include "platform/speech/phoneme_map.h"

#include <pocketsphinx.h>

#include <filesystem>
#include <sstream>

namespace platform {

namespace {

constexpr const char* kGrammarSearch = "vokabo_grammar";
constexpr const char* kDictationSearch = "_default"; // the search made from -lm
// At 16 kHz, 1600 samples are 100 ms. Fed 4000 samples, process hands the decoder pieces of 1600,
// 1600 and 800 samples, and checks for speech after each piece.
constexpr size_t kChunk = 1600;                      // 100 ms: speech/silence is checked per chunk

void requireFile(const std::filesystem::path& p)
{
    if (!std::filesystem::exists(p))
        throw PlatformError("Recognizer: model file " + p.string() + " is missing");
}

} // namespace

SphinxDecoder::SphinxDecoder(const DecoderSettings& settings)
{
    const std::filesystem::path dir(settings.modelDir);
    const std::string hmm = (dir / "en-us").string();
    const std::string lm = (dir / "en-us.lm.bin").string();
    const std::string dict = (dir / "cmudict-en-us.dict").string();
    // The acoustic model folder is checked through its mdef file. All three checks run before
    // cmd_ln_init, so the error names the missing file.
    requireFile(dir / "en-us" / "mdef");
    requireFile(lm);
    requireFile(dict);
    // std::to_string writes six decimals, so the default 2.0 becomes "2.000000".
    const std::string threshold = std::to_string(settings.vadThreshold);
    config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                          dict.c_str(), "-vad_threshold", threshold.c_str(), "-logfn", "/dev/null", nullptr);
    if (!config_)
        throw PlatformError("Recognizer: bad configuration");
    decoder_ = ps_init(config_);
    if (!decoder_) {
        // When the constructor throws, the destructor never runs, so the config is freed here.
        cmd_ln_free_r(config_);
        throw PlatformError("Recognizer: the model in " + settings.modelDir + " could not be loaded");
    }
}

SphinxDecoder::~SphinxDecoder()
{
    // An open utterance is ended before the decoder is freed, and the config is freed last.
    if (inUtterance_)
        ps_end_utt(decoder_);
    ps_free(decoder_);
    cmd_ln_free_r(config_);
}

bool SphinxDecoder::hasWord(const std::string& word) const
{
    // ps_lookup_word returns an allocated string, or null for an unknown word; ckd_free releases
    // it.
    char* phones = ps_lookup_word(decoder_, word.c_str());
    const bool found = phones != nullptr;
    ckd_free(phones);
    return found;
}

std::string SphinxDecoder::pronunciation(const std::string& word) const
{
    char* phones = ps_lookup_word(decoder_, word.c_str());
    std::string out = phones ? phones : "";
    ckd_free(phones);
    return out;
}

void SphinxDecoder::addWord(const std::string& word, const std::string& phones)
{
    std::istringstream in(phones);
    std::string phone;
    bool any = false;
    // Every phone is validated before anything is added, so bad input leaves the dictionary
    // unchanged.
    while (in >> phone) {
        if (!isArpabetPhone(phone))
            throw PlatformError("Recognizer: unknown phone \"" + phone + "\" for \"" + word + "\"");
        any = true;
    }
    if (!any)
        throw PlatformError("Recognizer: no phones for \"" + word + "\"");
    // A word the dictionary has already takes the new phones as an alternative, "word(n)".
    std::string name = word;
    // If "tomato" and "tomato(2)" are both in the dictionary, the loop tries "tomato(2)" and then
    // "tomato(3)", which is free and is the name added.
    for (int n = 2; hasWord(name); ++n)
        name = word + "(" + std::to_string(n) + ")";
    if (ps_add_word(decoder_, name.c_str(), phones.c_str(), FALSE) < 0)
        throw PlatformError("Recognizer: cannot add \"" + word + "\"");
}

void SphinxDecoder::useGrammar(const std::string& jsgf)
{
    // The open utterance is ended without reading its hypothesis, so speech heard before the
    // switch is dropped.
    if (inUtterance_) {
        ps_end_utt(decoder_);
        inUtterance_ = false;
    }
    // The grammar search always uses the same name, so each call replaces the previous grammar.
    if (ps_set_jsgf_string(decoder_, kGrammarSearch, jsgf.c_str()) < 0)
        throw PlatformError("Recognizer: the grammar does not compile");
    if (ps_set_search(decoder_, kGrammarSearch) < 0)
        throw PlatformError("Recognizer: cannot use the grammar");
    listening_ = true;
    restartUtterance();
}

void SphinxDecoder::useDictation()
{
    if (inUtterance_) {
        ps_end_utt(decoder_);
        inUtterance_ = false;
    }
    if (ps_set_search(decoder_, kDictationSearch) < 0)
        throw PlatformError("Recognizer: no language model for dictation");
    listening_ = true;
    restartUtterance();
}

void SphinxDecoder::stopListening()
{
    if (inUtterance_)
        ps_end_utt(decoder_);
    inUtterance_ = false;
    inSpeech_ = false;
    listening_ = false;
}

void SphinxDecoder::restartUtterance()
{
    if (inUtterance_)
        ps_end_utt(decoder_);
    // If ps_start_utt fails, inUtterance_ stays false and process tries again at its next chunk.
    inUtterance_ = ps_start_utt(decoder_) >= 0;
    inSpeech_ = false;
}

std::optional<std::string> SphinxDecoder::endUtterance()
{
    if (!inUtterance_)
        return std::nullopt;
    ps_end_utt(decoder_);
    inUtterance_ = false;
    const char* hyp = ps_get_hyp(decoder_, nullptr);
    std::string text = hyp ? hyp : "";
    // An utterance that gives no words yields nothing, so neither process nor finish reports it.
    if (text.empty())
        return std::nullopt;
    return text;
}

std::vector<std::string> SphinxDecoder::process(std::span<const std::int16_t> samples)
{
    std::vector<std::string> results;
    if (!listening_)
        return results;
    for (size_t offset = 0; offset < samples.size(); offset += kChunk) {
        if (!inUtterance_)
            restartUtterance();
        const auto piece = samples.subspan(offset, std::min(kChunk, samples.size() - offset));
        ps_process_raw(decoder_, piece.data(), piece.size(), FALSE, FALSE);
        // Silence with no earlier speech keeps the utterance open. Only a change from speech to
        // silence ends it.
        const bool speech = ps_get_in_speech(decoder_) != 0;
        if (speech) {
            inSpeech_ = true;
        } else if (inSpeech_) {
            // Speech followed by enough silence: the utterance is over.
            if (auto text = endUtterance())
                results.push_back(std::move(*text));
            // A fresh utterance is opened at once, so the next chunk goes to it.
            restartUtterance();
        }
    }
    return results;
}

std::optional<std::string> SphinxDecoder::finish()
{
    // If no speech was detected in the current utterance, it is left open and nothing is returned.
    if (!listening_ || !inSpeech_)
        return std::nullopt;
    auto text = endUtterance();
    restartUtterance();
    return text;
}

} // namespace platform
