#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_error.h"

namespace file_test {

// Runs `f` and returns the native code and text of the EngineError it throws (0, "" if none).
inline std::pair<int, std::string> engineFailure(const std::function<void()>& f)
{
    try {
        f();
    } catch (const engine::EngineError& e) {
        return {e.nativeCode(), e.what()};
    }
    return {0, ""};
}

inline std::vector<char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites the file's bytes at `offset` with the raw bytes of `value`.
template <class T>
void poke(const std::string& path, std::int64_t offset, T value)
{
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.write(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T peek(const std::string& path, std::int64_t offset)
{
    std::ifstream f(path, std::ios::binary);
    f.seekg(offset);
    T value{};
    f.read(reinterpret_cast<char*>(&value), sizeof value);
    return value;
}

} // namespace file_test
