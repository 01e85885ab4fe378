#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <vector>
#include "SimWorkspaceBench.h"

#include "display/RecoveryDeadlineScheduler.h"
#include "recovery/ApplicationRecoveryController.h"
#include "recovery/WorkspaceApplicationLauncher.h"

// Application recovery on the simulated desktop: waits pass in virtual time, so what is measured is the
// work of matching, binding and restoring itself. Nothing is saved to disk.
namespace quorvane {
namespace {

const ProjectID school{"school"};
const std::string application = "org.example.Editor";

struct RecoveryBench : bench::SimWorkspaceDesk {
    // One application with `windows` windows of the active project, and `others` further applications
    // without windows; all ready.
    RecoveryBench(int windows, int others = 0) {
        auto editor = desktop.addApplication({.identifier = application, .name = "Editor"});
        for (int n = 0; n < windows; ++n)
            editor.addWindow({.title = "Document " + std::to_string(n),
                              .frame = Rect(20 + n % 40 * 10, 20 + n % 30 * 10, 600, 400)});
        for (int n = 0; n < others; ++n)
            desktop.addApplication({.identifier = "org.example.App" + std::to_string(n), .name = "App"});
        run(rig.recover());
        std::optional<std::vector<WindowDescriptor>> found;
        run(bench::keep(rig.discovery->refreshWindows(), found));
        this->windows = *found;
        for (const WindowDescriptor& window : this->windows)
            rig.store.assignWindow(window, school, AssignmentOrigin::manual(), std::nullopt, {});
        std::weak_ptr<WindowDiscoveryController> discovery = rig.discovery;
        recovery = ApplicationRecoveryController::create(
            {rig.store, rig.mutations, *rig.controller, *rig.discovery,
             std::make_unique<WorkspaceApplicationLauncher>(desktop.applications()),
             std::make_unique<RecoveryDeadlineScheduler>(clock, main, uuids), rig.visibility, rig.frames,
             rig.focus,
             [discovery]() -> std::vector<WindowDescriptor> {
                 if (const auto strong = discovery.lock()) return strong->managedWindows().get();
                 return {};
             },
             [](const std::string&) {}, main});
        recovery->setRuntimeReady(true);
        drive([&] { return !recovery->isDraining(); });
    }

    // Every record loses its window again, as before a recovery.
    void unbindAll() {
        for (const WindowDescriptor& window : windows) rig.store.unbindWindow(window.id);
    }

    std::vector<WindowDescriptor> windows;
    std::shared_ptr<ApplicationRecoveryController> recovery;
};

// One application's unbound records matched, bound and restored (visibility and saved frame checks,
// one recovery transaction), against as many windows.
void recoverApplication(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RecoveryBench bench(count);
    for (auto _ : state) {
        state.PauseTiming();
        bench.unbindAll();
        state.ResumeTiming();
        bench.run(bench.recovery->recoverApplication(application, bench.windows, false, false));
    }
    state.counters["bound"] = static_cast<double>(bench.rig.store.windowIDByRecordID().get().size());
    state.SetComplexityN(count);
}
BENCHMARK(recoverApplication)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond)->Complexity();

// The matcher alone on the same records and windows.
void matchRecords(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    RecoveryBench bench(count);
    bench.unbindAll();
    const auto records = bench.rig.store.matchableRecords(bench.windows);
    for (auto _ : state) benchmark::DoNotOptimize(WindowRecoveryMatcher{}.match(records, bench.windows));
    state.SetComplexityN(count);
}
BENCHMARK(matchRecords)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond)->Complexity();

// A burst of 1,000 registry changes over 20 applications within 100 ms: collected, then one flush that
// queues the 20 applications for one drain.
void registryChangeBurst(benchmark::State& state) {
    RecoveryBench bench(0, 20);
    std::vector<ManagedWindowRegistryChange> changes(1000);
    for (std::size_t n = 0; n < changes.size(); ++n) {
        changes[n].addedWindowIDs = {WindowIdentifier{static_cast<std::int32_t>(n % 20), n}};
        changes[n].affectedBundleIdentifiers = {"org.example.App" + std::to_string(n % 20)};
    }
    for (auto _ : state) {
        for (const auto& change : changes) bench.recovery->handleRegistryChange(change);
        bench.drive([&] { return !bench.recovery->eventToken() && !bench.recovery->isDraining(); });
    }
}
BENCHMARK(registryChangeBurst)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
