/*
 * Hands out autoinc values from a counter the caller keeps: nextAutoincValue adds the field's
 * increment with wraparound and enforces the maximum, while noteGivenAutoincValue lifts the
 * counter to values that records brought themselves.
 */
#include "engine/storage/autoinc.h"

#include "engine/core/engine_error.h"
#include "engine/storage/storage_error_codes.h"

namespace engine {

std::int64_t nextAutoincValue(const FieldDef& f, std::int64_t& last)
{
    // An increment of 0 is taken as 1, so the counter always moves.
    const std::int64_t step = f.autoincIncrement == 0 ? 1 : f.autoincIncrement;
    // Wrapping arithmetic: a counter at the top of the int64 range must not be undefined.
    std::int64_t value = static_cast<std::int64_t>(static_cast<std::uint64_t>(last) +
                                                   static_cast<std::uint64_t>(step));
    // A positive step that wrapped lands below last; a negative step that wrapped lands above it.
    const bool overflowed = step > 0 ? value < last : value > last;
    if (f.autoincMaxValue != 0 && (value > f.autoincMaxValue || overflowed)) {
        if (!f.autoincCycled)
            throw EngineError(errc::AutoincMaxExceeded, "Autoinc max value exceeded for field '%s'",
                              f.name);
        value = f.autoincMinValue;
    }
    last = value;
    return value;
}

void noteGivenAutoincValue(std::int64_t given, std::int64_t& last)
{
    if (given > last)
        last = given;
}

} // namespace engine
