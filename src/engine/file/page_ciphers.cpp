/*
 * Keys one PageCipher per algorithm code at construction and stores it at the index of that code,
 * so a page's stored algorithm byte selects a ready cipher. find checks the code against the
 * count, while operator[] does not.
 */
#include "engine/file/page_ciphers.h"

namespace engine {

PageCiphers::PageCiphers(std::string_view password)
{
    for (int code = 0; code < kCryptoAlgorithmCount; ++code)
        ciphers_[code].emplace(static_cast<CryptoAlgorithm>(code), password);
}

const PageCipher& PageCiphers::operator[](CryptoAlgorithm algorithm) const noexcept
{
    return *ciphers_[static_cast<std::size_t>(algorithm)];
}

const PageCipher* PageCiphers::find(std::uint8_t code) const noexcept
{
    return code < kCryptoAlgorithmCount ? &*ciphers_[code] : nullptr;
}

} // namespace engine
