/*
 * Times what a layout drag computes, on one to three simulated screens with 4, 12 and 40 windows.
 * Each benchmark builds a `Desk`, whose constructor lays the windows out and then tries to begin a
 * drag; the timed calls read the frames and displays held by that drag. Some benchmarks go through
 * the workspace controller for candidates and previews, others call the drag's own geometry, and
 * one plans the project as a yardstick. A benchmark that needs the drag checks for it first and
 * skips with an error when none began.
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
#include "layout/WindowLayoutDrag.h"
#include "model/VirtualProject.h"
#include "persistence/WorkspaceMutationController.h"
#include "platform/ScreenListing.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimUuidGenerator.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "windows/ProjectWindowFocusControlling.h"
#include "workspace/WorkspaceController.h"
#include "workspace/WorkspaceModels.h"

#include "SimLayoutBenchSupport.h"

// The layout drag's planning on the simulated desktop: the insertion candidates of one cross-display move
// (n + 1 re-plans) and one preview per pointer move, beside planning the project once. A pointer move is
// handled within a 16 ms frame when the preview stays well below that.
namespace quorvane {
namespace {

// Used both for the screens and for placing the windows, so that a window meant for screen n
// really starts on it.
constexpr double kScreenWidth = 2560;

class Screens final : public ScreenListing {
public:
    explicit Screens(int count) : count_(count) {}
    std::vector<PlatformScreen> screens() override {
        std::vector<PlatformScreen> list;
        // Screens stand in a row and touch without overlapping: three of them start at x = 0, 2560
        // and 5120. Numbers start at 1 while the index starts at 0.
        for (int n = 0; n < count_; ++n)
            list.push_back({.number = static_cast<std::uint32_t>(n + 1),
                            .name = "Screen " + std::to_string(n + 1),
                            .frame = Rect(kScreenWidth * n, 0, kScreenWidth, 1440),
                            .visibleFrame = Rect(kScreenWidth * n, 0, kScreenWidth, 1415)});
        return list;
    }

private:
    int count_;
};

// Each call completes with a default result and touches no window, so minimizing and restoring add
// no work of their own to the figures.
class UnchangedVisibility final : public ProjectWindowVisibilityControlling {
public:
    Task<WindowVisibilityBatchResult> minimizeWindows(std::vector<WindowDescriptor>) override {
        co_return WindowVisibilityBatchResult{};
    }
    Task<WindowVisibilityBatchResult> minimizeWindows(std::vector<WindowDescriptor>,
                                                      std::shared_ptr<GeometryWriteLease>) override {
        co_return WindowVisibilityBatchResult{};
    }
    Task<WindowVisibilityBatchResult> restoreOwnedWindows(std::vector<WindowDescriptor>) override {
        co_return WindowVisibilityBatchResult{};
    }
    Task<WindowVisibilityBatchResult> restoreWindows(std::vector<WindowDescriptor>, bool) override {
        co_return WindowVisibilityBatchResult{};
    }
};

// Reports a default result and leaves the focus alone, for the same reason as
// `UnchangedVisibility`.
class NoFocus final : public ProjectWindowFocusControlling {
public:
    Task<WindowControlResult> focusWindow(WindowDescriptor) override { co_return WindowControlResult{}; }
};

// `count` windows in a grid spread over `displays` screens, laid out once, with a drag begun on the first
// window (on the first screen).
struct Desk {
    // The steps depend on each other: windows are assigned before the grid is saved, the workspace
    // gets its layout controller and window source before anything runs, and the drag begins last,
    // on frames that the apply has already written.
    Desk(int count, int displays) : screens(displays) {
        clock.setWallNow(WallTime{800'000'000});
        for (int n = 0; n < count; ++n) {
            auto application = desktop.addApplication(
                {.identifier = "com.example.app" + std::to_string(n), .name = "App " + std::to_string(n)});
            // Windows go round the screens in turn. With three screens, window 4 lands on the
            // second one (4 % 3 = 1) in its second row (4 / 3 = 1), at x = 2580 and y = 50.
            const double x = kScreenWidth * (n % displays) + 20.0 * (n / displays);
            application.addWindow({.frame = Rect(x, 40.0 + 10.0 * (n / displays), 600, 400)});
            elements.push_back({application.pid(), application.window(0)});
        }
        for (const WindowDescriptor& window : windows())
            store.assignWindow(window, ProjectID{"school"}, AssignmentOrigin::manual(), std::nullopt, {});
        // If no layout belongs to the project, `configuration` keeps its default value and that is
        // what gets stored.
        for (const auto& each : store.projectLayouts().get())
            if (each.projectID == ProjectID{"school"}) configuration = each;
        configuration.preset = LayoutPreset::grid;
        store.updateProjectLayout(configuration);

        // `controller` is a member of this struct, so the shared pointer gets a deleter that does
        // nothing. With the usual one the controller would be destroyed twice.
        workspace->setLayoutController(std::shared_ptr<ProjectLayoutController>(&controller, [](auto*) {}));
        workspace->hooks().currentWindows = [this] { return windows(); };
        spawn(main, workspace->acceptRecoveryRequests());
        // Lets the spawned task go as far as it can now, so that its start does not fall into the
        // apply or a timed pass.
        main.runUntilIdle();
        ProjectLayoutApplyRequest request;
        // The result is not kept; what counts is the frames it leaves on the desktop, since the
        // press point is worked out from them.
        runToEnd(main, controller.apply(std::move(request)));
        const Rect first = desktop.window(elements.front().second)->frame;
        // The press point is the middle of the first window's current frame. `drag` stays empty
        // when the workspace begins none, and the helpers below dereference it, so callers have to
        // test it before using them.
        drag = workspace->beginLayoutDrag(std::nullopt, {first.midX(), first.midY()});
    }

    std::vector<WindowDescriptor> windows() const { return simWindowDescriptors(desktop, elements); }
    std::uint32_t lastDisplay() const { return drag->displays.back().id; }
    // A point in the top left quarter of the last screen.
    Point pointer() const {
        // For a last screen of 2560 × 1440 starting at x = 2560, this gives (3200, 360).
        const Rect frame = drag->displays.back().frame;
        return {frame.minX() + frame.size.width / 4, frame.minY() + frame.size.height / 4};
    }

    // The dragged window, centred on `pointer()`: it follows the pointer.
    Rect draggedUnderPointer() const {
        const Point at = pointer();
        // The size is the one from the start of the drag; only the origin moves. A 600 × 400
        // window centred on (3200, 360) starts at (2900, 160). `at` throws if the drag holds no
        // initial frame for its source.
        const Rect initial = drag->initialFrames.at(drag->source.windowID);
        return {at.x - initial.size.width / 2, at.y - initial.size.height / 2, initial.size.width,
                initial.size.height};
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
    Screens screens;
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
    UnchangedVisibility visibility;
    NoFocus focus;
    NoopProjectSwitchOverlayPresenter overlay;
    // Declared after everything it is built from. Members are destroyed in reverse order, so the
    // desk gives up its hold on the workspace while the controller, store and frame writer still
    // exist.
    std::shared_ptr<WorkspaceController> workspace = std::make_shared<WorkspaceController>(
        store, mutations, reconciler, visibility, focus, &frames, overlay,
        WorkspaceController::Environment{
            main, clock, clock, uuids, nullptr, desktop.processes().ownPid(), {}});
    ProjectLayoutConfiguration configuration;
    std::optional<WindowLayoutDrag> drag;
};

template <int Displays>
void BM_TiledMoveInsertionCandidates(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Desk desk(count, Displays);
    if (!desk.drag) {
        state.SkipWithError("no drag began");
        return;
    }
    const std::vector<WindowDescriptor> windows = desk.windows();
    // With one screen both ids are the same and the set holds one entry. With three screens the
    // middle one is left out, as the move runs from the first to the last.
    const std::unordered_set<std::uint32_t> changed{desk.drag->display.display.id, desk.lastDisplay()};
    std::size_t found = 0;
    for (auto _ : state) {
        auto candidates =
            desk.workspace->tiledMoveInsertionCandidates(*desk.drag, desk.lastDisplay(), changed, windows);
        // Overwritten on every pass; the inputs do not change, so the last count stands for all of
        // them.
        found = candidates.size();
        benchmark::DoNotOptimize(candidates);
    }
    state.counters["candidates"] = static_cast<double>(found);
    state.SetComplexityN(count);
}

template <int Displays>
void BM_LayoutDragPreview(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Desk desk(count, Displays);
    if (!desk.drag) {
        state.SkipWithError("no drag began");
        return;
    }
    const Point pointer = desk.pointer();
    const WindowIdentifier source = desk.drag->source.windowID;
    const Rect moved = desk.draggedUnderPointer();
    // Stands in for reading real window frames: whatever list is asked for, it answers with the
    // dragged window alone, at its moved position. A coroutine lambda reads its captures from the
    // closure and not from its own frame, so the closure must stay alive until the task has ended.
    WorkspaceController::WindowFrameReader reader =
        [source, moved](std::vector<WindowDescriptor>) -> Task<std::unordered_map<WindowIdentifier, Rect>> {
        co_return std::unordered_map<WindowIdentifier, Rect>{{source, moved}};
    };
    long shown = 0;
    for (auto _ : state) {
        auto preview = runToEnd(desk.main, desk.workspace->layoutDragPreview(*desk.drag, reader, pointer));
        // Two levels have to be filled: the outer optional from `runToEnd` and the preview inside
        // it. Only then does the pass count as shown.
        shown += preview && *preview ? 1 : 0;
        benchmark::DoNotOptimize(preview);
    }
    // `kAvgIterations` divides by the number of passes, so 1 means that every pass gave a preview
    // and 0 that none did.
    state.counters["shown"] =
        benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
    state.SetComplexityN(count);
}

// No check for the drag here, since only the controller, the configuration and the window list are
// used. By the n + 1 count given above, a candidate search over 12 windows compares with 13 of
// these plans.
template <int Displays>
void BM_PlanOnce(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Desk desk(count, Displays);
    const std::vector<WindowDescriptor> windows = desk.windows();
    for (auto _ : state) {
        auto plan = desk.controller.plan(desk.configuration, windows, true);
        benchmark::DoNotOptimize(plan);
    }
    state.SetComplexityN(count);
}

// The drag's own geometry on every pointer move and at the drop, beside a 16 ms frame: the source among n
// moved windows, the destination under the pointer, and the exchange plan.
template <int Displays>
void BM_DragResolveSource(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Desk desk(count, Displays);
    if (!desk.drag) {
        state.SkipWithError("no drag began");
        return;
    }
    // Every window moved 30 points; only the dragged one lies under the press point.
    std::unordered_map<WindowIdentifier, Rect> current;
    for (const auto& [window, frame] : desk.drag->initialFrames)
        current.emplace(window,
                        Rect(frame.origin.x + 30, frame.origin.y, frame.size.width, frame.size.height));
    // The pointer travels the same 30 points as the windows, so it keeps its place relative to the
    // dragged one: a press at x = 640 is now at x = 670.
    const Point pointer{desk.drag->startPoint.x + 30, desk.drag->startPoint.y};
    for (auto _ : state) {
        // Each pass resolves on a fresh copy, so nothing that one pass settles in the drag can
        // carry over into the next. The copy is part of the measured time.
        WindowLayoutDrag drag = *desk.drag;
        benchmark::DoNotOptimize(drag.resolveSource(current, true, pointer, 24));
    }
    state.SetComplexityN(count);
}

template <int Displays>
void BM_DragDropDestination(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Desk desk(count, Displays);
    if (!desk.drag) {
        state.SkipWithError("no drag began");
        return;
    }
    // Pointer and frame are worked out before the loop, which leaves only the destination search
    // in the time. With one screen the pointer stays on the source's screen; with two it has
    // crossed to the other.
    const Point pointer = desk.pointer();
    const Rect moved = desk.draggedUnderPointer();
    for (auto _ : state) benchmark::DoNotOptimize(desk.drag->dropDestination(pointer, moved));
    state.SetComplexityN(count);
}

template <int Displays>
void BM_DragPlan(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Desk desk(count, Displays);
    if (!desk.drag) {
        state.SkipWithError("no drag began");
        return;
    }
    const std::vector<LayoutPlacement> targets = desk.drag->targetPlacements();
    // `front()` on an empty list would be undefined, so a drag without target placements is
    // planned with no target at all.
    const std::optional<LayoutPlacement> target =
        targets.empty() ? std::nullopt : std::optional<LayoutPlacement>(targets.front());
    for (auto _ : state) {
        LayoutPlan plan = desk.drag->plan(target, false);
        benchmark::DoNotOptimize(plan);
    }
    state.SetComplexityN(count);
}

// The screen count is a template argument, so each count forms a benchmark family with its own
// complexity fit over the three window counts. As a second `Arg` it would put different screen
// counts into one fit.
#define QV_DRAG_BENCHMARK(name, displays) \
    BENCHMARK_TEMPLATE(name, displays)->Arg(4)->Arg(12)->Arg(40)->Unit(benchmark::kMicrosecond)->Complexity()

QV_DRAG_BENCHMARK(BM_TiledMoveInsertionCandidates, 1);
QV_DRAG_BENCHMARK(BM_TiledMoveInsertionCandidates, 2);
QV_DRAG_BENCHMARK(BM_TiledMoveInsertionCandidates, 3);
QV_DRAG_BENCHMARK(BM_LayoutDragPreview, 1);
QV_DRAG_BENCHMARK(BM_LayoutDragPreview, 2);
QV_DRAG_BENCHMARK(BM_LayoutDragPreview, 3);
QV_DRAG_BENCHMARK(BM_PlanOnce, 1);
QV_DRAG_BENCHMARK(BM_PlanOnce, 2);
QV_DRAG_BENCHMARK(BM_PlanOnce, 3);
QV_DRAG_BENCHMARK(BM_DragResolveSource, 1);
QV_DRAG_BENCHMARK(BM_DragDropDestination, 1);
QV_DRAG_BENCHMARK(BM_DragDropDestination, 2);
QV_DRAG_BENCHMARK(BM_DragPlan, 1);
QV_DRAG_BENCHMARK(BM_DragPlan, 2);

}  // namespace
}  // namespace quorvane
