/*
 * Times hand-offs through a contended coroutine gate and, beside it, the bare cost of posting jobs
 * to the executor and running them. Both benchmarks queue a batch and drain it with runUntilIdle
 * inside the timed loop. Their counter goes to DoNotOptimize at the end, so the increments stay
 * observable.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "async/AsyncEvent.h"
#include "async/AsyncGate.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"

namespace quorvane {
namespace {

Task<void> incrementUnderGate(AsyncGate* gate, std::int64_t* counter) {
    auto guard = co_await gate->acquire();
    if (guard) ++*counter;
}

Task<void> holdUntil(AsyncGate* gate, AsyncEvent* release) {
    auto guard = co_await gate->acquire();
    co_await release->wait();
}

// N tasks queue on a held gate, then pass through it one by one through hand-offs.
void contendedGate(benchmark::State& state) {
    const auto tasks = state.range(0);
    ManualExecutor executor;
    std::int64_t counter = 0;
    for (auto _ : state) {
        AsyncGate gate;
        AsyncEvent release;
        spawn(executor, holdUntil(&gate, &release));
        for (std::int64_t i = 0; i < tasks; ++i) spawn(executor, incrementUnderGate(&gate, &counter));
        // Brings the holder to its wait on the event and the others to the held gate. The drain
        // after set() must finish them all, since they keep raw pointers to this iteration's gate
        // and event.
        executor.runUntilIdle();
        release.set();
        executor.runUntilIdle();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * tasks);
}
BENCHMARK(contendedGate)->Arg(16)->Arg(1024);

void executorPostAndRun(benchmark::State& state) {
    const auto jobs = state.range(0);
    ManualExecutor executor;
    std::int64_t counter = 0;
    for (auto _ : state) {
        for (std::int64_t i = 0; i < jobs; ++i) executor.post([&counter] { ++counter; });
        executor.runUntilIdle();
    }
    benchmark::DoNotOptimize(counter);
    state.SetItemsProcessed(state.iterations() * jobs);
}
BENCHMARK(executorPostAndRun)->Arg(1024);

}  // namespace
}  // namespace quorvane
