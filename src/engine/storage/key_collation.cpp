#include "engine/storage/key_collation.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <array>
#include <memory>
#include <string>

#include "engine/core/engine_error.h"
#include "engine/core/text_codec.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

[[noreturn]] void unicodeMissing()
{
    throw EngineError(errc::UnicodeNotSupported, "Unicode is not supported by this system");
}

struct CollatorDeleter {
    void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorDeleter>;

CollatorPtr openCollator(UColAttributeValue strength)
{
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr c(ucol_open("bg", &status));
    if (U_FAILURE(status))
        unicodeMissing();
    ucol_setAttribute(c.get(), UCOL_STRENGTH, strength, &status);
    ucol_setAttribute(c.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status))
        unicodeMissing();
    return c;
}

// The collators and the Windows-1251 table of one thread, made on its first comparison.
// Collators are not shared between threads, so comparisons need no lock.
struct ThreadCollation {
    CollatorPtr exact = openCollator(UCOL_TERTIARY);
    CollatorPtr noCase = openCollator(UCOL_SECONDARY);
    std::array<char16_t, 256> cp1251{};

    ThreadCollation()
    {
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const std::string utf8 = cp1251ToUtf8(std::string_view(&byte, 1));
            UChar unit = 0;
            int32_t length = 0;
            UErrorCode status = U_ZERO_ERROR;
            u_strFromUTF8(&unit, 1, &length, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
            cp1251[static_cast<std::size_t>(b)] = unit;
        }
    }

    static ThreadCollation& get()
    {
        thread_local ThreadCollation instance;
        return instance;
    }
};

// UTF-16 text of one value, on the stack unless the value is long.
class Utf16Text {
public:
    std::u16string_view view() const { return {data_, length_}; }

    // Refers to `s` without copying it; `s` must outlive this object.
    void refer(std::u16string_view s)
    {
        data_ = s.data();
        length_ = s.size();
    }

    void from8bit(std::string_view s, const std::array<char16_t, 256>& cp1251)
    {
        if (isValidUtf8(s)) {
            char16_t* out = reserve(s.size());
            int32_t length = 0;
            UErrorCode status = U_ZERO_ERROR;
            u_strFromUTF8(reinterpret_cast<UChar*>(out), static_cast<int32_t>(s.size()), &length, s.data(),
                          static_cast<int32_t>(s.size()), &status);
            if (U_FAILURE(status))
                unicodeMissing();
            length_ = static_cast<std::size_t>(length);
            return;
        }
        char16_t* out = reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i)
            out[i] = cp1251[static_cast<unsigned char>(s[i])];
        length_ = s.size();
    }

    std::size_t codePoints() const
    {
        std::size_t n = 0;
        for (std::size_t i = 0; i < length_; ++i)
            n += !(data_[i] >= 0xDC00 && data_[i] <= 0xDFFF);
        return n;
    }

    // Keeps the first `n` characters.
    void truncate(std::size_t n)
    {
        std::size_t i = 0;
        for (std::size_t seen = 0; i < length_; ++i) {
            const bool trail = data_[i] >= 0xDC00 && data_[i] <= 0xDFFF;
            if (!trail && seen++ == n)
                break;
        }
        length_ = i;
    }

private:
    char16_t* reserve(std::size_t n)
    {
        char16_t* out = stack_.data();
        if (n > stack_.size()) {
            heap_.resize(n);
            out = heap_.data();
        }
        data_ = out;
        return out;
    }
    std::array<char16_t, 256> stack_;
    std::u16string heap_;
    const char16_t* data_ = stack_.data();
    std::size_t length_ = 0;
};

int collate(Utf16Text& a, Utf16Text& b, bool caseInsensitive, bool partial)
{
    ThreadCollation& tc = ThreadCollation::get();
    if (partial) {
        const std::size_t n = a.codePoints();
        b.truncate(n);
    }
    const std::u16string_view x = a.view();
    const std::u16string_view y = b.view();
    const UCollationResult r =
        ucol_strcoll(caseInsensitive ? tc.noCase.get() : tc.exact.get(), reinterpret_cast<const UChar*>(x.data()),
                     static_cast<int32_t>(x.size()), reinterpret_cast<const UChar*>(y.data()),
                     static_cast<int32_t>(y.size()));
    switch (r) {
    case UCOL_LESS:
        return -1;
    case UCOL_EQUAL:
        return 0;
    case UCOL_GREATER:
        return 1;
    }
    throw EngineError(errc::UnknownCollationResult, "Unknown return code: %d", static_cast<int>(r));
}

} // namespace

int compareKeyText8(std::string_view a, std::string_view b, bool caseInsensitive, bool partial)
{
    const std::array<char16_t, 256>& cp1251 = ThreadCollation::get().cp1251;
    Utf16Text x;
    Utf16Text y;
    x.from8bit(a, cp1251);
    y.from8bit(b, cp1251);
    return collate(x, y, caseInsensitive, partial);
}

int compareKeyTextWide(std::u16string_view a, std::u16string_view b, bool caseInsensitive, bool partial)
{
    Utf16Text x;
    Utf16Text y;
    x.refer(a);
    y.refer(b);
    return collate(x, y, caseInsensitive, partial);
}

} // namespace engine
