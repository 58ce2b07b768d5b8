/*
 * Orders index key text through the shared collation, choosing the case-sensitive or
 * case-insensitive rule on each call. Failures that the collation reports as std::runtime_error
 * are turned into EngineError codes: one for setting up the collation, one for a comparison.
 */
#include "engine/storage/key_collation.h"

#include <stdexcept>

#include "engine/core/collation.h"
#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

namespace {

const Collation& collationFor(bool caseInsensitive)
{
    try {
        // A failure to build the collation is reported as missing Unicode support, whatever its
        // own message was.
        return Collation::of(caseInsensitive ? CaseRule::Insensitive : CaseRule::Sensitive);
    } catch (const std::runtime_error&) {
        throw EngineError(errc::UnicodeNotSupported, "Unicode is not supported by this system");
    }
}

} // namespace

int compareKeyText8(std::string_view a, std::string_view b, bool caseInsensitive, bool partial)
{
    const Collation& c = collationFor(caseInsensitive);
    try {
        // With `partial`, the limit is the number of characters in `a`, not its byte length.
        // Multi-byte UTF-8 characters therefore count once.
        return partial ? c.compare(a, b, Collation::characterCount(a)) : c.compare(a, b);
    } catch (const std::runtime_error& e) {
        throw EngineError(errc::UnknownCollationResult, e.what());
    }
}

PreparedText prepareKeyText8(std::string_view a, bool caseInsensitive)
{
    return PreparedText(a, collationFor(caseInsensitive));
}

int compareKeyText8(const PreparedText& a, std::string_view b, bool partial)
{
    try {
        return a.compareWith(b, partial);
    } catch (const std::runtime_error& e) {
        throw EngineError(errc::UnknownCollationResult, e.what());
    }
}

int compareKeyTextWide(std::u16string_view a, std::u16string_view b, bool caseInsensitive, bool partial)
{
    const Collation& c = collationFor(caseInsensitive);
    // For wide text the partial limit is the length of `a` up to its first zero unit, or the whole
    // view when it has none.
    return partial ? c.compareWide(a, b, a.substr(0, a.find(u'\0')).size()) : c.compareWide(a, b);
}

} // namespace engine
