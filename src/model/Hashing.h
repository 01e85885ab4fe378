#pragma once

#include <cstddef>
#include <functional>

namespace quorvane {

// Folds the hash of `value` into `seed`, so that field order matters.
template <class T>
void hashCombine(std::size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace quorvane
