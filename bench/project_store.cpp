#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "BenchWindows.h"
#include "async/VirtualClock.h"
#include "platform/sim/SimProcessInformation.h"
#include "platform/sim/SimUuidGenerator.h"
#include "store/ProjectStore.h"

namespace quorvane {
namespace {

using bench::benchmarkWindow;

// N windows are assigned once; each iteration unbinds every window and binds it to its record again.
// Every binding change ends with the store's invariant check over the whole workspace.
void bindAndUnbindWindows(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    VirtualClock clock;
    SimUuidGenerator uuids;
    SimProcessInformation processes;
    ProjectStore store(
        VirtualProject::defaultProjects(), ProjectID{"school"},
        {clock, uuids, processes, [](const std::string& reason) { throw std::logic_error(reason); }});
    const std::vector<ProjectID> projects{ProjectID{"school"}, ProjectID{"development"},
                                          ProjectID{"personal"}};
    std::vector<std::pair<WindowIdentifier, WindowRecordID>> bindings;
    for (std::uint64_t i = 0; i < count; ++i) {
        const WindowDescriptor window = benchmarkWindow(i);
        if (store.assignWindow(window, projects[i % 3], AssignmentOrigin::manual(), std::nullopt, {})) {
            state.SkipWithError("assignment failed");
            return;
        }
        bindings.emplace_back(window.id, *store.recordID(window.id));
    }
    for (auto _ : state) {
        for (const auto& [window, record] : bindings) store.unbindWindow(window);
        for (const auto& [window, record] : bindings)
            benchmark::DoNotOptimize(store.bindWindow(window, record));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count) * 2);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(bindAndUnbindWindows)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace quorvane
