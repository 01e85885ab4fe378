#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SimWorkspaceBench.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "workspace/ScriptedLayoutApplying.h"

// Layout application through the workspace controller on the simulated desktop: settle and verification
// waits pass in virtual time, so what is measured is the work of the pass itself. Nothing is saved to disk.
namespace quorvane {
namespace {

const ProjectID school{"school"};

struct LayoutBench : bench::SimWorkspaceDesk {
    explicit LayoutBench(int windows, bool realLayout) {
        screens.setScreens({PlatformScreen{.number = 1,
                                           .name = "Main",
                                           .frame = Rect(0, 0, 2560, 1440),
                                           .visibleFrame = Rect(0, 0, 2560, 1440),
                                           .maximumRefreshRate = 60}});
        for (int n = 0; n < windows; ++n) {
            auto application = desktop.addApplication(
                {.identifier = std::string("org.example.app").append(std::to_string(n)), .name = "App"});
            application.addWindow(
                {.title = std::string("w").append(std::to_string(n)), .frame = Rect(40, 40, 300, 200)});
            elements.push_back(application.window(0));
        }
        run(rig.recover());
        for (const WindowDescriptor& window : run(rig.discovery->refreshWindows()))
            rig.store.assignWindow(window, school, AssignmentOrigin::manual(), std::nullopt, {});
        std::vector<ProjectLayoutConfiguration> configurations = rig.store.projectLayouts().get();
        for (ProjectLayoutConfiguration& configuration : configurations)
            if (configuration.projectID == school) {
                configuration.preset = LayoutPreset::grid;
                rig.store.updateProjectLayout(configuration);
            }
        if (realLayout)
            rig.controller->setLayoutController(layouts);
        else
            rig.controller->setLayoutController(cleanLayout());
    }

    // A layout collaborator that answers every pass with a clean result placing every window of the project,
    // so that the membership layout's unchanged path can be measured on its own.
    std::shared_ptr<testing::ScriptedLayoutApplying> cleanLayout() {
        auto layout = std::make_shared<testing::ScriptedLayoutApplying>(rig.store);
        layout->onApply = [this, scripted = layout.get()] {
            ProjectLayoutResult result;
            result.plannedMembership.emplace();
            for (const WindowDescriptor& window : rig.discovery->managedWindows().get())
                if (const auto record = rig.store.recordID(window.id))
                    result.plannedMembership->emplace(*record, window.automationMetadata());
            scripted->script.push_back(std::move(result));
            scripted->requests.clear();
            scripted->recorded.clear();
        };
        return layout;
    }

    // Every window back in the corner, so that the next pass moves all of them.
    void scramble() {
        for (const AccessibilityElement& element : elements) desktop.moveWindow(element, Point{40, 40});
        run(rig.discovery->refreshWindows());
    }

    std::vector<AccessibilityElement> elements;
    LayoutSizeConstraints sizeConstraints;
    std::shared_ptr<ProjectLayoutController> layouts = std::make_shared<ProjectLayoutController>(
        rig.store, rig.mutations, *rig.discovery, rig.frames,
        [this] { return ProjectLayoutController::currentDisplays(screens); },
        WindowEligibilityPolicy{desktop.processes().ownPid()}, sizeConstraints,
        ProjectLayoutController::Environment{&main, &clock, &uuids});
};

// One applyLayout pass of a grid project whose windows all have to move: CPU time of the whole process per
// pass and the accessibility calls it makes.
void applyLayoutPass(benchmark::State& state) {
    LayoutBench bench(static_cast<int>(state.range(0)), true);
    std::size_t calls = 0;
    std::size_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.scramble();
        bench.desktop.clearCallLog();
        state.ResumeTiming();
        bench.run(bench.rig.controller->applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt));
        calls += bench.desktop.callLog().size();
        ++passes;
    }
    state.counters["ax_calls_per_pass"] = static_cast<double>(calls) / static_cast<double>(passes);
}
BENCHMARK(applyLayoutPass)
    ->Arg(12)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The membership layout's unchanged path, run on every activation of a window of a tiled project.
void unchangedMembershipLayout(benchmark::State& state) {
    LayoutBench bench(static_cast<int>(state.range(0)), false);
    bench.run(bench.rig.controller->requestMembershipLayout(true));
    for (auto _ : state) bench.run(bench.rig.controller->requestMembershipLayout(true));
    state.counters["snapshot_entries"] =
        static_cast<double>(bench.rig.controller->state().membershipSnapshot.get().size());
}
BENCHMARK(unchangedMembershipLayout)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
