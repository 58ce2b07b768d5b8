#pragma once

#include <string>
#include <utility>

#include "engine/core/engine_error.h"

namespace testsupport {

// Runs `f` and returns the text of the EngineError it throws; "no error" when it throws none.
template <class F>
std::string engineErrorText(F&& f)
{
    try {
        std::forward<F>(f)();
    } catch (const engine::EngineError& e) {
        return e.what();
    }
    return "no error";
}

} // namespace testsupport
