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
// Every binding change ends with the store's invariant check of what it touched. With the second argument
// 1, each change is also followed by the check of the whole workspace, as every binding change was before:
// the figure before and after side by side.
void bindAndUnbindWindows(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    const bool wholeCheck = state.range(1) != 0;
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
        for (const auto& [window, record] : bindings) {
            store.unbindWindow(window);
            if (wholeCheck) store.checkInvariants();
        }
        for (const auto& [window, record] : bindings) {
            benchmark::DoNotOptimize(store.bindWindow(window, record));
            if (wholeCheck) store.checkInvariants();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count) * 2);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(bindAndUnbindWindows)
    ->ArgNames({"windows", "wholeCheck"})
    ->ArgsProduct({{250, 500, 1000, 2000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// N windows assigned to three projects one after another, into a new store each iteration; the second
// argument as above.
void assignWindows(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    const bool wholeCheck = state.range(1) != 0;
    const std::vector<ProjectID> projects{ProjectID{"school"}, ProjectID{"development"},
                                          ProjectID{"personal"}};
    std::vector<WindowDescriptor> windows;
    for (std::uint64_t i = 0; i < count; ++i) windows.push_back(benchmarkWindow(i));
    for (auto _ : state) {
        VirtualClock clock;
        SimUuidGenerator uuids;
        SimProcessInformation processes;
        ProjectStore store(
            VirtualProject::defaultProjects(), ProjectID{"school"},
            {clock, uuids, processes, [](const std::string& reason) { throw std::logic_error(reason); }});
        for (std::uint64_t i = 0; i < count; ++i) {
            if (store.assignWindow(windows[i], projects[i % 3], AssignmentOrigin::manual(), std::nullopt,
                                   {})) {
                state.SkipWithError("assignment failed");
                return;
            }
            if (wholeCheck) store.checkInvariants();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}
BENCHMARK(assignWindows)
    ->ArgNames({"windows", "wholeCheck"})
    ->ArgsProduct({{250, 500, 1000, 2000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
