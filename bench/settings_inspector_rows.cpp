/*
 * Times one store change together with the full rebuild of the window table's rows that follows
 * it. The setup assigns part of the windows to three projects in a store and keeps all descriptors
 * in a separate vector. The timed loop then flips the layout override of the first window and
 * makes the rows from that vector and a context built around the same store.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchWindows.h"
#include "async/VirtualClock.h"
#include "display/DisplayTopology.h"
#include "platform/sim/SimProcessInformation.h"
#include "platform/sim/SimUuidGenerator.h"
#include "store/ProjectStore.h"
#include "ui/models/WindowTableRow.h"

// The inspector's window table recomputes every row after each store change; this is that cost for 100,
// 500 and 2,000 managed windows, against a 16 ms frame.
namespace quorvane {
namespace {

using bench::benchmarkWindow;

void recomputeRowsAfterOneStoreChange(benchmark::State& state) {
    const auto count = static_cast<std::uint64_t>(state.range(0));
    VirtualClock clock;
    SimUuidGenerator uuids;
    SimProcessInformation processes;
    ProjectStore store(
        VirtualProject::defaultProjects(), ProjectID{"school"},
        {clock, uuids, processes, [](const std::string& reason) { throw std::logic_error(reason); }});
    const std::vector<ProjectID> projects{ProjectID{"school"}, ProjectID{"development"},
                                          ProjectID{"personal"}};
    std::vector<WindowDescriptor> windows;
    for (std::uint64_t i = 0; i < count; ++i) {
        // The descriptor is kept whether or not an assignment follows: with 100 windows the table
        // gets 100 descriptors, but only 75 are assigned.
        windows.push_back(benchmarkWindow(i));
        // Every fourth window stays unbound.
        if (i % 4 != 3 && store.assignWindow(windows.back(), projects[i % 3], AssignmentOrigin::manual(),
                                             std::nullopt, {})) {
            state.SkipWithError("assignment failed");
            return;
        }
    }
    const std::optional<DisplayTopologySnapshot> settled;
    const std::unordered_map<WindowIdentifier, std::string> routing{{windows.front().id, "Routed by rule"}};
    const WindowTableContext context{store, settled, routing, 1, true};
    bool floating = false;
    for (auto _ : state) {
        // The value has to differ from the last iteration's, or the store would have no change to
        // take in. Window 0 can carry the override because it was assigned above (0 % 4 is not 3).
        floating = !floating;
        if (store.setLayoutOverride(windows.front().id, floating ? WindowLayoutOverride::floating
                                                                 : WindowLayoutOverride::automatic)) {
            state.SkipWithError("override refused");
            return;
        }
        benchmark::DoNotOptimize(makeWindowTableRows(windows, context));
    }
    // Items are windows, with the unbound ones counted too.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(recomputeRowsAfterOneStoreChange)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace quorvane
