/*
 * Times a whole layout apply against planning alone, for 4, 12 and 40 windows on one simulated
 * screen. A `Desk` wires a store, a mutation controller, a frame writer and a layout controller
 * around one desktop and assigns its windows to a single project. The apply runs displace the
 * windows before each timed pass and then drive the controller's task to its end on a manual
 * executor. The plan runs hand the same controller a fixed window list. Counts kept along the way
 * are divided by the number of runs and shown beside the times.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "model/VirtualProject.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimScreenListing.h"
#include "platform/sim/SimUuidGenerator.h"
#include "store/ProjectStore.h"
#include "tracking/WindowListRefresh.h"
#include "windows/WindowFrameRestoring.h"

#include "SimLayoutBenchSupport.h"

// One apply of a project layout on the simulated desktop, beside planning the same windows. The frame
// writes land on the desktop at once (no settle waits), so what is measured is the controller's own work:
// planning, the currency tests after every suspension, the verification and the result.
namespace quorvane {
namespace {

// Screens of the simulated desktop, with the reads counted.
class CountingScreens final : public ScreenListing {
public:
    std::vector<PlatformScreen> screens() override {
        ++reads;
        // The visible frame is 25 points shorter than the full one (1440 - 1415), so the two can
        // be told apart.
        return {{.number = 1,
                 .name = "Main",
                 .frame = Rect(0, 0, 2560, 1440),
                 .visibleFrame = Rect(0, 0, 2560, 1415)}};
    }
    long reads = 0;
};

// Members are built in declaration order, and later ones are built from earlier ones: the desktop
// needs `main` and `clock`, the store needs the desktop's processes, the controller needs nearly
// all of them. Keep that order when adding a member. Several callbacks capture `this`, so a `Desk`
// must stay where it was built and not be copied or moved.
struct Desk {
    Desk(int count, LayoutPreset preset) {
        clock.setWallNow(WallTime{800'000'000});
        for (int n = 0; n < count; ++n) {
            auto application = desktop.addApplication(
                {.identifier = "com.example.app" + std::to_string(n), .name = "App " + std::to_string(n)});
            application.addWindow({.frame = Rect(30.0 * n, 40.0 + 10.0 * n, 600, 400)});
            elements.push_back({application.pid(), application.window(0)});
        }
        // `windows()` returns a list of its own, so assigning to the store cannot disturb the
        // iteration.
        for (const WindowDescriptor& window : windows())
            store.assignWindow(window, ProjectID{"school"}, AssignmentOrigin::manual(), std::nullopt, {});
        // `front()` only supplies a starting value and needs a non-empty list; the loop replaces
        // it with the layout of the project that owns the windows. If no entry matched, the first
        // project's layout would receive the preset.
        ProjectLayoutConfiguration configuration = store.projectLayouts().get().front();
        for (const auto& each : store.projectLayouts().get())
            if (each.projectID == ProjectID{"school"}) configuration = each;
        configuration.preset = preset;
        store.updateProjectLayout(configuration);
        // The local hides the member of the same name, hence `this->`. `planLayout` plans with
        // this member, so it uses the preset that the store was given.
        this->configuration = configuration;
    }

    std::vector<WindowDescriptor> windows() const { return simWindowDescriptors(desktop, elements); }

    std::optional<ProjectLayoutResult> apply(LayoutApplicationIntent intent, long& currencyTests) {
        ProjectLayoutApplyRequest request;
        request.intent = intent;
        // The answer is true every time, so this test never ends an apply early. The counter is
        // captured by reference and has to outlive the task.
        request.isCurrent = [&currencyTests] {
            ++currencyTests;
            return true;
        };
        // `runToEnd` wraps the task's own optional in a second one; `value_or` flattens the two,
        // so an empty result can come from either level.
        return runToEnd(main, controller.apply(std::move(request))).value_or(std::nullopt);
    }

    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
    std::vector<std::pair<std::int32_t, AccessibilityElement>> elements;
    ProjectStore store{
        VirtualProject::defaultProjects(), ProjectID{"school"},
        ProjectStore::Environment{clock, uuids, desktop.processes(), [](const std::string&) {}}};
    WorkspaceMutationController mutations{main, store, nullptr};
    CountingScreens screens;
    DirectFrameWriter frames{desktop};
    CountingReconciler reconciler{[this] { return windows(); }};
    LayoutSizeConstraints sizeConstraints;
    ProjectLayoutController controller{store,
                                       mutations,
                                       reconciler,
                                       frames,
                                       [this] { return ProjectLayoutController::currentDisplays(screens); },
                                       WindowEligibilityPolicy{desktop.processes().ownPid()},
                                       sizeConstraints,
                                       {&main, &clock, &uuids}};
    ProjectLayoutConfiguration configuration;
};

// Split on a project switch (one coordinated batch) and grid on reapply (each tile written alone).
void applyLayout(benchmark::State& state, LayoutPreset preset, LayoutApplicationIntent intent) {
    const int count = static_cast<int>(state.range(0));
    // Built once, outside the loop, so that neither creating applications nor assigning windows is
    // timed.
    Desk desk(count, preset);
    long currencyTests = 0;
    long runs = 0;
    for (auto _ : state) {
        // Scatter the windows again so that every run writes every window.
        state.PauseTiming();
        // Window 3 goes to x = 90 on even runs and x = 91 on odd ones, with y = 40 on both.
        for (std::size_t n = 0; n < desk.elements.size(); ++n)
            desk.desktop.moveWindow(desk.elements[n].second,
                                    {30.0 * static_cast<double>(n) + (runs % 2), 40});
        state.ResumeTiming();
        auto result = desk.apply(intent, currencyTests);
        benchmark::DoNotOptimize(result);
        ++runs;
    }
    state.counters["refreshes/run"] =
        static_cast<double>(desk.reconciler.refreshes) / static_cast<double>(runs);
    state.counters["currency tests/run"] = static_cast<double>(currencyTests) / static_cast<double>(runs);
    state.counters["screen reads/run"] = static_cast<double>(desk.screens.reads) / static_cast<double>(runs);
}

// Planning the same windows alone: the floor the apply run stands on.
void planLayout(benchmark::State& state, LayoutPreset preset) {
    const int count = static_cast<int>(state.range(0));
    Desk desk(count, preset);
    // Taken once before the loop, which leaves the building of descriptors out of the time and
    // gives every pass the same input.
    const std::vector<WindowDescriptor> windows = desk.windows();
    for (auto _ : state) {
        auto plan = desk.controller.plan(desk.configuration, windows, true);
        benchmark::DoNotOptimize(plan);
    }
}

void BM_ApplySplitSwitch(benchmark::State& state) {
    applyLayout(state, LayoutPreset::split, LayoutApplicationIntent::projectSwitch);
}
void BM_PlanSplit(benchmark::State& state) {
    planLayout(state, LayoutPreset::split);
}
void BM_ApplyGridReapply(benchmark::State& state) {
    applyLayout(state, LayoutPreset::grid, LayoutApplicationIntent::reapply);
}
void BM_PlanGrid(benchmark::State& state) {
    planLayout(state, LayoutPreset::grid);
}

// The same three sizes are used for apply and plan, so each apply row has a plan row to be read
// against.
BENCHMARK(BM_ApplySplitSwitch)->Arg(4)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanSplit)->Arg(4)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyGridReapply)->Arg(4)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlanGrid)->Arg(4)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
