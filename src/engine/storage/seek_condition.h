#pragma once

namespace engine {

// The test a seek applies: entry key ⟨condition⟩ search key. None matches every entry.
enum class SeekCondition { None = 0, Equal = 1, Less = 2, Greater = 3, LessOrEqual = 4, GreaterOrEqual = 5 };

// Forward seeks find the first matching entry in index order, backward seeks the last.
enum class SeekDirection { Forward, Backward };

} // namespace engine
