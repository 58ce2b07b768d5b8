#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/storage/row_id.h"

namespace engine {

// One read of the record manager: where it starts, which way it goes, where the record goes,
// and what came of it.
struct NavigationRequest {
    enum class Mode : std::uint8_t { Current = 0, Next = 1, Prior = 2 };
    enum class Result : std::uint8_t { Found = 0, Bof = 1, Eof = 2, NotFound = 3 };

    Mode mode = Mode::Current;
    // The position the read starts from; the found record's RowID afterwards.
    RowId rowId;
    // Receives the record in memory form; empty when only the position is to move.
    std::span<std::byte> record;
    // Positioned before the first record / after the last one.
    bool bof = false;
    bool eof = false;
    Result result = Result::NotFound;
};

} // namespace engine
