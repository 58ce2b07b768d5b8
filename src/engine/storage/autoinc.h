#pragma once

#include <cstdint>

#include "engine/storage/field_def.h"

namespace engine {

// The next value of autoinc field `f` whose last handed-out value is `last`; advances `last`.
// Past AutoincMaxValue (0 = no limit) the counter wraps to AutoincMinValue when the field is
// cycled, else throws "Autoinc max value exceeded for field '%s'" and leaves `last` alone.
std::int64_t nextAutoincValue(const FieldDef& f, std::int64_t& last);

// A record posted with the autoinc field already set raises the counter to that value.
void noteGivenAutoincValue(std::int64_t given, std::int64_t& last);

} // namespace engine
