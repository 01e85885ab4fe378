#pragma once

// A benchmark's tasks on its own main executor in real time: results kept where the benchmark polls for
// them, and the executor run until a condition holds.
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

#include "async/ManualExecutor.h"
#include "async/Task.h"

namespace quorvane::bench {

// Stores the task's result in `out` when it ends.
template <class T>
Task<void> keep(Task<T> task, std::optional<T>& out) {
    out = co_await std::move(task);
}

// Sets `done` when the task ends.
inline Task<void> finish(Task<void> task, bool& done) {
    co_await std::move(task);
    done = true;
}

// Runs main-thread work until `done` holds, napping between rounds; false when `timeout` passes first.
template <class Done>
bool runMainUntil(ManualExecutor& main, Done&& done, std::chrono::steady_clock::duration timeout,
                  std::chrono::steady_clock::duration nap = std::chrono::microseconds(200)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        main.runUntilIdle();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(nap);
    }
}

}  // namespace quorvane::bench
