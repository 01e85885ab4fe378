#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchSizes.h"
#include "SimWorkspaceBench.h"

// Start-up recovery on the simulated desktop: one whole pass over a saved workspace of n records in two
// projects and n live windows, ten per application, beside the matcher alone over the same records and
// windows. Waits pass in virtual time, so what is measured is the work of the pass; nothing is saved to disk.
namespace quorvane {
namespace {

const ProjectID school{"school"};
const ProjectID development{"development"};
constexpr int kWindowsPerApplication = 10;

// 200 records and windows; with QV_BENCH_LARGE set also 1,000 and 2,000, whose passes take seconds to a
// minute (kept out of the CI run, which runs every benchmark once).
void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(200);
    if (bench::largeSizesWanted()) benchmark->Arg(1000)->Arg(2000);
}

// `windows` live windows, ten per application, none bound yet.
struct RecoveryDesk : bench::SimWorkspaceDesk {
    explicit RecoveryDesk(int windows) {
        for (int application = 0; application * kWindowsPerApplication < windows; ++application) {
            auto builder = desktop.addApplication(
                {.identifier = "org.example.app" + std::to_string(application), .name = "App"});
            for (int n = application * kWindowsPerApplication;
                 n < windows && n < (application + 1) * kWindowsPerApplication; ++n) {
                const double x = (n % kWindowsPerApplication) * 60.0;
                builder.addWindow({.title = "Document " + std::to_string(n), .frame = Rect(x, 40, 900, 700)});
            }
        }
    }
};

// The saved workspace of `count` windows: even windows in school (active), odd ones in development; and the
// live windows as a fresh start discovers them, before any binding.
struct SavedWorkspace {
    PersistedWorkspace workspace;
    std::vector<WindowDescriptor> windows;
};

const SavedWorkspace& savedWorkspace(int count) {
    static std::map<int, SavedWorkspace> cache;
    if (const auto found = cache.find(count); found != cache.end()) return found->second;
    RecoveryDesk desk(count);
    desk.run(desk.rig.recover());
    for (const WindowDescriptor& window : desk.run(desk.rig.discovery->refreshWindows())) {
        const int number = std::stoi(window.title->substr(std::string("Document ").size()));
        static_cast<void>(desk.rig.store.assignWindow(window, number % 2 == 0 ? school : development,
                                                      AssignmentOrigin::manual(), std::nullopt, {}));
    }
    RecoveryDesk fresh(count);
    SavedWorkspace saved{desk.rig.store.workspaceSnapshot(),
                         fresh.run(fresh.rig.discovery->discoverWindowsForRecovery())};
    return cache.emplace(count, std::move(saved)).first->second;
}

// One pass by a fresh object graph: the desktop and graph are built outside the timing. Counters: the
// accessibility calls of the pass, matched records and windows it minimised.
void recoveryPass(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const SavedWorkspace& saved = savedWorkspace(count);
    std::size_t calls = 0;
    std::size_t matches = 0;
    std::size_t minimized = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto desk = std::make_unique<RecoveryDesk>(count);
        desk->rig.scriptedLoad.result.workspace = saved.workspace;
        desk->desktop.clearCallLog();
        state.ResumeTiming();
        desk->run(desk->rig.recover());
        state.PauseTiming();
        const auto& summary = desk->rig.recovery.summary().get();
        if (desk->rig.recovery.state().get() != WorkspaceRecoveryState::ready() || !summary) {
            state.SkipWithError("the pass did not finish");
            break;
        }
        calls += desk->desktop.callLog().size();
        matches += summary->matching.matches.size();
        minimized += summary->minimizeResult.results.size();
        desk.reset();
        state.ResumeTiming();
    }
    const auto perPass = [&](std::size_t total) {
        return static_cast<double>(total) / static_cast<double>(state.iterations());
    };
    state.counters["ax_calls"] = perPass(calls);
    state.counters["matched"] = perPass(matches);
    state.counters["minimized"] = perPass(minimized);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(recoveryPass)->Apply(sizes)->Unit(benchmark::kMillisecond);

// The matcher alone over the same saved records and unbound live windows.
void matcherAlone(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const SavedWorkspace& saved = savedWorkspace(count);
    const WindowRecoveryMatcher matcher;
    std::size_t matches = 0;
    for (auto _ : state) {
        const WindowRecoveryResult result = matcher.match(saved.workspace.windows, saved.windows);
        matches = result.matches.size();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matched"] = static_cast<double>(matches);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(matcherAlone)->Apply(sizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
