#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ps_decoder_s;
struct cmd_ln_s;

namespace platform {

// Where the recognition model lives and how eagerly speech is detected.
struct DecoderSettings {
    std::string modelDir;      // holds en-us/ (acoustic model), en-us.lm.bin and cmudict-en-us.dict
    double vadThreshold = 2.0; // speech/noise log-ratio above which a frame counts as speech
};

// One pocketsphinx decoder with the en-us model: its dictionary, a search (a JSGF grammar, the
// language model for dictation, or none), and utterances cut out of the incoming 16 kHz mono
// audio by speech/silence detection. Not thread-safe; used from one thread.
class SphinxDecoder {
public:
    // Loads the model (a few tenths of a second). Throws PlatformError when a model file is
    // missing or unusable.
    explicit SphinxDecoder(const DecoderSettings& settings);
    ~SphinxDecoder();
    SphinxDecoder(const SphinxDecoder&) = delete;
    SphinxDecoder& operator=(const SphinxDecoder&) = delete;

    // True when the dictionary has `word` (lower case).
    bool hasWord(const std::string& word) const;

    // The dictionary's pronunciation of `word`; empty when it has none.
    std::string pronunciation(const std::string& word) const;

    // Adds `word` with `phones` (ARPAbet, blank-separated); a word the dictionary has already gets
    // them as another pronunciation. Throws PlatformError when a phone is unknown.
    void addWord(const std::string& word, const std::string& phones);

    // Listens for the phrases of `jsgf` from now on. Throws PlatformError when the grammar does
    // not compile (a word missing from the dictionary, a syntax error).
    void useGrammar(const std::string& jsgf);

    // Listens for free speech with the language model from now on.
    void useDictation();

    // Stops listening: audio is dropped until a search is chosen again.
    void stopListening();

    bool isListening() const { return listening_; }

    // Takes 16 kHz mono audio. Returns the recognised text of every utterance that ended in it
    // (speech followed by enough silence); an utterance that gives no words is not reported.
    std::vector<std::string> process(std::span<const std::int16_t> samples);

    // Ends an utterance still in progress and returns its text, if any.
    std::optional<std::string> finish();

private:
    void restartUtterance();
    std::optional<std::string> endUtterance();

    cmd_ln_s* config_ = nullptr;
    ps_decoder_s* decoder_ = nullptr;
    bool listening_ = false;
    bool inUtterance_ = false;
    bool inSpeech_ = false;
};

} // namespace platform
