#pragma once

#include <string>
#include <string_view>

namespace platform {

// Returns a pronunciation of `word` for the recognition model: espeak-ng's American English
// phonemes turned into ARPAbet phones separated by blanks ("HH AH L OW"). Empty when espeak-ng
// is missing or the word gives no phones.
std::string englishPronunciation(std::string_view word);

} // namespace platform
