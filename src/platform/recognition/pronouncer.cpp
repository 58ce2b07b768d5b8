/*
 * Asks espeak-ng for the word's American English phonemes and maps each through arpabetForPhoneme,
 * which may give several phones or none, joining all with single blanks. A PlatformError becomes
 * an empty result, which callers take as no pronunciation.
 */
#include "platform/recognition/pronouncer.h"

#include "platform/platform_error.h"
#include "platform/speech/espeak_engine.h"
#include "platform/speech/phoneme_map.h"

namespace platform {

std::string englishPronunciation(std::string_view word)
{
    std::vector<std::string> phonemes;
    try {
        phonemes = EspeakEngine::instance().phonemes("gmw/en-US", word);
    } catch (const PlatformError&) {
        return {};
    }
    std::string out;
    for (const std::string& p : phonemes) {
        for (std::string_view phone : arpabetForPhoneme(p)) {
            if (!out.empty())
                out += ' ';
            out += phone;
        }
    }
    return out;
}

} // namespace platform
