#pragma once

#include <cstdlib>

namespace quorvane::bench {

// Whether the sizes whose runs take seconds are wanted: QV_BENCH_LARGE set and not empty. The test run,
// which runs every benchmark once, leaves them out.
inline bool largeSizesWanted() {
    const char* large = std::getenv("QV_BENCH_LARGE");
    return large != nullptr && *large != '\0';
}

}  // namespace quorvane::bench
