/*
 * Keeps one keyed PageCipher per algorithm code for the password last used, and builds each one on
 * first need under a mutex. Encrypting and decrypting take a shared_ptr from cipherFor and cipher
 * outside the lock. That cipher therefore stays alive even when another thread resets the cache
 * meanwhile.
 */
#include "engine/file/cached_buffer_cipher.h"

#include <exception>

namespace engine {

std::shared_ptr<const PageCipher> CachedBufferCipher::cipherFor(std::uint8_t algorithm,
                                                                std::string_view password) const
{
    const auto known = cryptoAlgorithmFromCode(algorithm);
    // An unknown code returns before the lock is taken and without touching the cache.
    if (!known)
        return nullptr;
    const std::lock_guard lock(mutex_);
    if (password != password_) {
        // A new password empties every slot, so no cipher keyed from the old password is handed
        // out.
        ciphers_ = {};
        password_ = password;
    }
    auto& cipher = ciphers_[algorithm];
    if (!cipher) {
        try {
            cipher = std::make_shared<const PageCipher>(*known, password);
        } catch (const std::exception&) {
            // A failed construction, such as a refused key, leaves the slot empty, so a later call
            // tries again.
            return nullptr;
        }
    }
    return cipher;
}

bool CachedBufferCipher::encryptBuffer(std::uint8_t algorithm, std::string_view password,
                                       std::span<std::byte> buffer) const
{
    const auto cipher = cipherFor(algorithm, password);
    if (cipher)
        cipher->encrypt(buffer);
    return cipher != nullptr;
}

bool CachedBufferCipher::decryptBuffer(std::uint8_t algorithm, std::string_view password,
                                       std::span<std::byte> buffer) const
{
    const auto cipher = cipherFor(algorithm, password);
    if (cipher)
        cipher->decrypt(buffer);
    return cipher != nullptr;
}

} // namespace engine
