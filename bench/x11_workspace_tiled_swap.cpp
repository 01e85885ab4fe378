/*
 * Times the exchange of two side-by-side xterm windows on a live X server and counts X round trips
 * per iteration, once through a mouse-style drop and once through a plain layout apply. Both
 * benchmarks use the same SwapRig, built on first use, which connects to the desktop, starts the
 * xterms, assigns them to one project and tiles them with the split preset. Controller work is
 * made of tasks on a manually driven executor, so it moves forward only while that executor is
 * pumped, mainly by run(). Each iteration starts from the arrangement the previous one left
 * behind.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchTasks.h"
#include "XBenchChild.h"
#include "async/ManualExecutor.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/TaskHandle.h"
#include "async/ThreadBackgroundPool.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "layout/WindowLayoutDrag.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/sim/SimScreenListing.h"
#include "platform/x11/X11Desktop.h"
#include "workspace/WorkspaceRig.h"

// A tiled swap of two xterms on a private X session (scripts/x-session, openbox): the whole drop (capture,
// commit, frame writes, read-back and verification) beside applying the same exchanged layout alone. Wall
// time and X round trips per swap.
namespace quorvane {
namespace {

using namespace std::chrono_literals;

const ProjectID kSchool{"school"};

// A complete workspace on the X session that lives for the whole process, because starting xterms
// and waiting for their windows is far too slow to repeat per benchmark.
class SwapRig {
public:
    static SwapRig* get() {
        // The static runs start() once. A failed start is kept as null, so a later benchmark skips
        // as well instead of trying again, and the discarded rig's destructor stops the xterms it
        // had already started.
        static std::unique_ptr<SwapRig> rig = [] {
            auto made = std::make_unique<SwapRig>();
            return made->start() ? std::move(made) : nullptr;
        }();
        return rig.get();
    }

    ~SwapRig() {
        // The rig was built on the desktop's accessibility and application objects, so it goes
        // before desktop_. The executor is then drained while it still exists, and the xterms are
        // stopped last.
        rig_.reset();
        layout_.reset();
        desktop_.reset();
        main_.runUntilIdle();
        bench::stopChildren(xterms_);
    }

    X11Desktop& x() { return *desktop_; }
    WorkspaceController& controller() { return *rig_->controller; }
    ProjectLayoutController& layout() { return *layout_; }
    ProjectStore& store() { return rig_->store; }

    // Starts the task on main_ and pumps that executor until the wrapper sets done or the timeout
    // passes; callers treat false as unfinished. A task's result does not come back through here:
    // callers wrap the task in bench::keep, which fills an optional of theirs.
    bool run(Task<void> task, std::chrono::seconds timeout = 30s) {
        bool done = false;
        spawn(main_, bench::finish(std::move(task), done));
        return bench::runMainUntil(
            main_, [&] { return done; }, timeout);
    }

    // The frames of the two xterms, left one first.
    std::optional<std::pair<Rect, Rect>> tiles() {
        std::optional<std::vector<WindowDescriptor>> windows;
        // The order of the conditions matters: windows is dereferenced only once run() has
        // reported that the refresh finished.
        if (!run(bench::keep(rig_->discovery->refreshWindows(), windows)) || windows->size() < 2)
            return std::nullopt;
        std::vector<Rect> frames;
        for (const WindowDescriptor& window : *windows)
            if (window.frame) frames.push_back(*window.frame);
        // Windows without a frame were skipped, so two windows do not guarantee two frames and the
        // count is checked again.
        if (frames.size() < 2) return std::nullopt;
        // Discovery order says nothing about position, and each swap changes which window is on
        // the left. Frames starting at x 640 and 0 come out as 0 and 640.
        if (frames[1].minX() < frames[0].minX()) std::swap(frames[0], frames[1]);
        return std::pair{frames[0], frames[1]};
    }

private:
    // Brings everything up in dependency order: desktop, xterms, rig, layout controller, then
    // project assignment and the first tiling. Any false here makes get() return null.
    bool start() {
        auto desktop = X11Desktop::connect(main_, pool_, clock_, processes_, X11DesktopOptions{});
        if (!desktop) return false;
        desktop_ = std::move(desktop).value();
        for (int i = 0; i < 2; ++i) {
            // Gives 60x20+100+100 for the first xterm and 60x20+600+100 for the second, so their
            // left edges differ from the start.
            const std::string geometry = "60x20+" + std::to_string(100 + 500 * i) + "+100";
            const auto child = bench::spawnChild(
                {"xterm", "-geometry", geometry, "-T", "Tile " + std::to_string(i), "-e", "sleep", "600"},
                false);
            if (!child) return false;
            // Recorded at once, so that the destructor also stops the first xterm when the second
            // fails to start.
            xterms_.push_back(child->pid);
        }
        rig_ = std::make_unique<testing::WorkspaceRig>(
            testing::WorkspaceRigPlatform{main_, clock_, clock_, pool_, sleeper_, uuids_,
                                          desktop_->accessibility(), desktop_->applications(), processes_,
                                          screens_},
            std::nullopt, static_cast<std::int32_t>(::getpid()));
        layout_ = std::make_shared<ProjectLayoutController>(
            rig_->store, rig_->mutations, *rig_->discovery, rig_->frames,
            [] {
                // Describes the same 1280 by 800 screen as screens_ below; the two sizes have to
                // be changed together.
                return std::vector<LayoutDisplay>{{1, Rect(0, 0, 1280, 800), Rect(0, 0, 1280, 800), {}}};
            },
            WindowEligibilityPolicy{static_cast<std::int32_t>(::getpid())}, sizeConstraints_,
            ProjectLayoutController::Environment{&main_, &clock_, &uuids_});
        rig_->controller->setLayoutController(layout_);
        if (!run(rig_->recover())) return false;
        std::optional<std::vector<WindowDescriptor>> windows;
        // An xterm's window appears some time after its process starts, so the list is polled up
        // to 100 times with 100 ms between tries, about ten seconds plus the refreshes themselves.
        for (int attempt = 0; attempt < 100; ++attempt) {
            windows.reset();
            if (!run(bench::keep(rig_->discovery->refreshWindows(), windows))) return false;
            if (windows->size() >= 2) break;
            std::this_thread::sleep_for(100ms);
        }
        if (windows->size() < 2) return false;
        // A value returned by assignWindow counts as a failure, as it does for updateProjectLayout
        // below.
        for (const WindowDescriptor& window : *windows)
            if (rig_->store.assignWindow(window, kSchool, AssignmentOrigin::manual(), std::nullopt, {}))
                return false;
        for (auto configuration : rig_->store.projectLayouts().get()) {
            if (configuration.projectID != kSchool) continue;
            configuration.preset = LayoutPreset::split;
            if (rig_->store.updateProjectLayout(configuration)) return false;
        }
        std::optional<std::optional<ProjectLayoutResult>> laidOut;
        ProjectLayoutApplyRequest request;
        // Three things must hold: the task finished, keep stored its result (outer optional), and
        // the apply produced a layout (inner optional).
        return run(bench::keep(layout_->apply(std::move(request)), laidOut)) && laidOut && *laidOut;
    }

    // Members are destroyed in reverse order, so the executor, pool, clocks and screens declared
    // first outlive the desktop and controllers that refer to them.
    ManualExecutor main_;
    ThreadBackgroundPool pool_{3};
    SystemProcessInformation processes_;
    SystemClock clock_;
    SystemThreadSleeper sleeper_;
    SystemUuidGenerator uuids_;
    SimScreenListing screens_{{PlatformScreen{.number = std::nullopt,
                                              .name = "Main",
                                              .frame = Rect(0, 0, 1280, 800),
                                              .visibleFrame = Rect(0, 0, 1280, 800),
                                              .maximumRefreshRate = 60}}};
    std::vector<pid_t> xterms_;
    std::unique_ptr<X11Desktop> desktop_;
    LayoutSizeConstraints sizeConstraints_;
    std::shared_ptr<ProjectLayoutController> layout_;
    std::unique_ptr<testing::WorkspaceRig> rig_;
};

// One drop per iteration: the left tile onto the right one.
void tiledSwap(benchmark::State& state) {
    SwapRig* rig = SwapRig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    // Read once the rig is up, so that connecting and the first tiling are not counted.
    const auto before = rig->x().roundTrips();
    long unverified = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The frames are read again for every drop because the previous one exchanged them.
        // Finding them and beginning the drag happen while the clock is paused.
        const auto tiles = rig->tiles();
        const auto drag = tiles ? rig->controller().beginLayoutDrag(
                                      std::nullopt, {tiles->first.midX(), tiles->first.midY()})
                                : std::nullopt;
        // Resumed before the check, so the pause is also ended on the path that breaks out.
        state.ResumeTiming();
        if (!drag) {
            state.SkipWithError("no drag began");
            break;
        }
        // The drop point is the centre of the right tile: one spanning x 640 to 1280 gives 960.
        const Point pointer{tiles->second.midX(), tiles->second.midY()};
        if (!rig->run(rig->controller().completeLayoutDrag(*drag, true, pointer))) {
            state.SkipWithError("a drop did not finish");
            break;
        }
        // A message left after a drop does not stop the run. It shows up as a share of the
        // iterations, so 1 in 4 reads 0.25.
        if (rig->controller().state().lastLayoutDragMessage.get()) ++unverified;
    }
    state.counters["roundTrips"] = benchmark::Counter(static_cast<double>(rig->x().roundTrips() - before),
                                                      benchmark::Counter::kAvgIterations);
    state.counters["unverified"] =
        benchmark::Counter(static_cast<double>(unverified), benchmark::Counter::kAvgIterations);
}
// Real time is used because much of the work happens in other threads and processes, which this
// thread's CPU time would miss.
BENCHMARK(tiledSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same exchange as a plain layout apply: the member order is flipped and the layout applied.
void layoutApplyAlone(benchmark::State& state) {
    SwapRig* rig = SwapRig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    const auto before = rig->x().roundTrips();
    for (auto _ : state) {
        state.PauseTiming();
        for (auto configuration : rig->store().projectLayouts().get()) {
            if (configuration.projectID != kSchool) continue;
            // Flipping [A, B] to [B, A] before every apply gives each iteration a real exchange to
            // do; with an unchanged order the windows would already be in place.
            std::reverse(configuration.memberOrder.begin(), configuration.memberOrder.end());
            rig->store().updateProjectLayout(configuration);
        }
        state.ResumeTiming();
        std::optional<std::optional<ProjectLayoutResult>> result;
        ProjectLayoutApplyRequest request;
        if (!rig->run(bench::keep(rig->layout().apply(std::move(request)), result))) {
            state.SkipWithError("an apply did not finish");
            break;
        }
    }
    state.counters["roundTrips"] = benchmark::Counter(static_cast<double>(rig->x().roundTrips() - before),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(layoutApplyAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
