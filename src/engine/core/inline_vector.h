#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace engine {

// A vector that keeps up to N elements inside itself and moves them to the heap only beyond
// that: for the short lists made once per search or record (key bytes, index columns), where
// an allocation would cost more than the work done with the list. Once on the heap the
// elements stay there. Elements are default-constructed in place, and put back to a default
// value when they leave the list, so T must be default-constructible and movable.
template <class T, std::size_t N>
class InlineVector {
public:
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    T* data() noexcept { return onHeap_ ? heap_.data() : inline_.data(); }
    const T* data() const noexcept { return onHeap_ ? heap_.data() : inline_.data(); }
    T* begin() noexcept { return data(); }
    T* end() noexcept { return data() + size_; }
    const T* begin() const noexcept { return data(); }
    const T* end() const noexcept { return data() + size_; }
    T& operator[](std::size_t i) noexcept { return data()[i]; }
    const T& operator[](std::size_t i) const noexcept { return data()[i]; }
    operator std::span<T>() noexcept { return {data(), size_}; }
    operator std::span<const T>() const noexcept { return {data(), size_}; }

    // Grows with default values or drops elements from the end.
    void resize(std::size_t n)
    {
        if (!onHeap_ && n > N)
            moveToHeap(n);
        if (onHeap_) {
            heap_.resize(n);
        } else {
            // A byte list becomes one memset.
            std::fill(inline_.begin() + std::min(n, size_), inline_.begin() + std::max(n, size_), T{});
        }
        size_ = n;
    }

    void push_back(T value)
    {
        resize(size_ + 1);
        data()[size_ - 1] = std::move(value);
    }

    void clear() { resize(0); }

private:
    void moveToHeap(std::size_t capacity)
    {
        heap_.reserve(capacity);
        for (std::size_t i = 0; i < size_; ++i)
            heap_.push_back(std::exchange(inline_[i], T{}));
        onHeap_ = true;
    }

    std::array<T, N> inline_{};
    std::vector<T> heap_;
    std::size_t size_ = 0;
    bool onHeap_ = false;
};

} // namespace engine
