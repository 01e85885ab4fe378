#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SimWorkspaceBench.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"

// Layout application through the workspace controller on the simulated desktop: settle and verification
// waits pass in virtual time, so what is measured is the work of the pass itself. Nothing is saved to disk.
namespace quorvane {
namespace {

const ProjectID school{"school"};

// A layout collaborator that answers every pass with a clean result placing every window of the project,
// so that the membership layout's unchanged path can be measured on its own.
class CleanLayout final : public ProjectLayoutApplying {
public:
    explicit CleanLayout(ProjectStore& store, std::function<std::vector<WindowDescriptor>()> windows)
        : store_(store), windows_(std::move(windows)) {}
    Task<std::optional<ProjectLayoutResult>> apply(ProjectLayoutApplyRequest) override {
        ProjectLayoutResult result;
        result.plan.projectID = store_.activeProjectID().get();
        result.plannedMembership.emplace();
        for (const WindowDescriptor& window : windows_())
            if (const auto record = store_.recordID(window.id))
                result.plannedMembership->emplace(*record, window.automationMetadata());
        co_return result;
    }
    void record(const ProjectLayoutResult&, bool) override {}
    void replaceResult(const ProjectLayoutResult&) override {}
    std::unordered_map<std::uint32_t, WindowRecordID> primaries(const ProjectID&) const override {
        return {};
    }
    std::vector<LayoutDisplay> displays() const override { return {}; }
    LayoutPlan plan(const ProjectLayoutConfiguration&, const std::vector<WindowDescriptor>&,
                    bool) const override {
        return {};
    }
    void forgetOversizedMinimums(const ProjectLayoutConfiguration&,
                                 const std::vector<WindowDescriptor>&) override {}
    void cancelRunsInFlight() override {}
    WindowFrameRestoring& frames() const override { std::abort(); }
    const Observable<std::optional<ProjectLayoutResult>>& lastResult() const override { return lastResult_; }
    LayoutSizeConstraints& sizeConstraints() const override { return sizeConstraints_; }
    void reconcileSizeConstraints(const std::vector<WindowDescriptor>&) override {}
    LayoutPlan renegotiate(const LayoutPlan& plan, const std::unordered_set<std::uint32_t>&,
                           const std::vector<WindowDescriptor>&) override {
        return plan;
    }
    std::optional<LayoutPlan> replannedAfterEvidence(const ProjectLayoutResult&, const LayoutPlan&,
                                                     const std::unordered_set<std::uint32_t>&) override {
        return std::nullopt;
    }

private:
    ProjectStore& store_;
    std::function<std::vector<WindowDescriptor>()> windows_;
    Observable<std::optional<ProjectLayoutResult>> lastResult_;
    mutable LayoutSizeConstraints sizeConstraints_;
};

struct LayoutBench : bench::SimWorkspaceDesk {
    explicit LayoutBench(int windows, bool realLayout) {
        screens.setScreens({PlatformScreen{.number = 1,
                                           .name = "Main",
                                           .frame = Rect(0, 0, 2560, 1440),
                                           .visibleFrame = Rect(0, 0, 2560, 1440),
                                           .maximumRefreshRate = 60}});
        for (int n = 0; n < windows; ++n) {
            auto application =
                desktop.addApplication({.identifier = "org.example.app" + std::to_string(n), .name = "App"});
            application.addWindow({.title = "w" + std::to_string(n), .frame = Rect(40, 40, 300, 200)});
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
            rig.controller->setLayoutController(std::make_shared<CleanLayout>(
                rig.store, [this] { return rig.discovery->managedWindows().get(); }));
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
