#include <benchmark/benchmark.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSizes.h"
#include "SimWorkspaceBench.h"
#include "windows/SavedWindowMatcher.h"

// Routing a start-up snapshot of live windows on the simulated desktop: 1,000 saved records whose windows
// are not open, 50 rules, and 200 or 1,000 live windows of 100 applications. Records exist for half of the
// applications, so their windows wait as possible owners of a saved record (inside the launch grace
// period); the others are routed by a rule or to the active project. Every window's decision runs the
// recovery matcher over the current windows, so the routing pass is set beside one matcher run over the same
// data. Nothing is saved to disk.
namespace quorvane {
namespace {

constexpr int kApplications = 100;
constexpr int kRecords = 1000;
constexpr int kRules = 50;

const ProjectID school{"school"};
const ProjectID development{"development"};
const ProjectID personal{"personal"};

std::string bundle(int application) {
    return "org.example.app" + std::to_string(application);
}

struct RoutingBench : bench::SimWorkspaceDesk {
    explicit RoutingBench(int windowCount) {
        std::vector<SimApplicationBuilder> applications;
        for (int a = 0; a < kApplications; ++a)
            applications.push_back(desktop.addApplication({.identifier = bundle(a), .name = "App"}));
        for (int n = 0; n < windowCount; ++n)
            applications[static_cast<std::size_t>(n % kApplications)].addWindow(
                {.title = "Open " + std::to_string(n),
                 .frame = Rect(40 + (n % 10) * 30, 40 + (n % 7) * 30, 800, 600)});
        run(rig.recover());
        windows = run(rig.discovery->refreshWindows());

        PersistedWorkspace workspace = rig.store.workspaceSnapshot();
        workspace.automaticRoutingEnabled = true;
        for (int r = 0; r < kRecords; ++r) {
            PersistedWindowRecord record;
            record.id = WindowRecordID{uuids.makeRandom()};
            record.fingerprint = {bundle(r % (kApplications / 2)), std::nullopt, std::nullopt,
                                  "Saved " + std::to_string(r),    "AXWindow",   "AXStandardWindow"};
            record.membership = WindowMembership::project(development);
            record.assignmentOrigin = AssignmentOrigin::manual();
            record.savedFrame = CodableFrame{1000.0 + r % 50, 500, 640, 480};
            workspace.windows.push_back(record);
            for (auto& layout : workspace.projectLayouts)
                if (layout.projectID == development) layout.memberOrder.push_back(record.id);
        }
        for (int k = 0; k < kRules; ++k)
            workspace.applicationRules.push_back(
                {uuids.makeRandom(), bundle(kApplications / 4 + k), personal, true});
        start = workspace;
        reset();
    }

    // Back to the snapshot: every record unbound, no window assigned.
    void reset() {
        if (const auto invalid = rig.store.replaceWorkspace(start))
            throw std::runtime_error(message(*invalid));
    }

    void route() {
        run(rig.controller->routeWindows(windows, WindowRoutingTrigger::discovery, std::nullopt, false));
    }

    std::vector<WindowDescriptor> windows;
    PersistedWorkspace start;
};

// One routing pass over every live window, from the snapshot with nothing bound.
void routeWindows(benchmark::State& state) {
    RoutingBench bench(static_cast<int>(state.range(0)));
    std::size_t assigned = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
        bench.route();
        state.PauseTiming();
        assigned = bench.rig.store.recordIDByWindowID().get().size();
        state.ResumeTiming();
    }
    state.counters["windows_assigned"] = static_cast<double>(assigned);
    state.counters["windows_waiting"] = static_cast<double>(bench.windows.size() - assigned);
}
// 200 windows; with QV_BENCH_LARGE set also 1,000, whose pass takes seconds.
void routingSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(200);
    if (bench::largeSizesWanted()) benchmark->Arg(1000);
}
BENCHMARK(routeWindows)->Apply(routingSizes)->Unit(benchmark::kMillisecond);

// One matcher run over the same records and windows.
void matchOnce(benchmark::State& state) {
    RoutingBench bench(static_cast<int>(state.range(0)));
    const auto records = bench.rig.store.matchableRecords(bench.windows);
    std::size_t reserved = 0;
    for (auto _ : state) {
        const WindowRecoveryResult result = WindowRecoveryMatcher{}.match(records, bench.windows);
        reserved = result.reservedCandidateWindowIDs.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["records"] = static_cast<double>(records.size());
    state.counters["reserved_windows"] = static_cast<double>(reserved);
}
BENCHMARK(matchOnce)->Apply(routingSizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
