#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace quorvane::x11test {

// A wait's limit stretched by how busy the machine is (load per core, at most four times): a limit only
// guards against a hang, and on a loaded machine a healthy program answers late, not never. Shared by the
// rig and its clients, so that a client's own wait never runs out before the rig's.
inline std::chrono::milliseconds patience(std::chrono::milliseconds limit) {
    double load = 0;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (::getloadavg(&load, 1) != 1) return limit;
    const double factor = std::clamp(load / cores, 1.0, 4.0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(limit.count()) * factor));
}

}  // namespace quorvane::x11test
