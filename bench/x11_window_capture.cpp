// One capture for the snapshot animation on a private X session (scripts/x-session, openbox) under
// xcompmgr: an xterm's image and the background of its frame without it, wall time and bytes, beside the
// 1 s the animator allows its whole preparation.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchTasks.h"
#include "XBenchChild.h"
#include "async/ManualExecutor.h"
#include "async/SystemClock.h"
#include "async/TaskHandle.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/sim/SimScreenListing.h"
#include "platform/x11/SystemWindowImages.h"
#include "platform/x11/X11Desktop.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using bench::spawnChild;
using Captured = Expected<WindowImage, WindowImageCaptureError>;

// The divisor for the deadline_share counter; nothing here stops a capture that takes longer.
constexpr double kDeadlineMs = 1000;

// The session's xterm and xcompmgr, and the backend that captures the xterm. Built on first use.
class Rig {
public:
    // Starts the rig once and keeps the outcome, so after a failed start later calls get null
    // without another try. The static owns the rig, so its destructor ends the child programs when
    // the process exits.
    static Rig* get() {
        static std::unique_ptr<Rig> rig = start();
        return rig.get();
    }
    // The order matters. The images made by the desktop go first, then the desktop, and then main_
    // runs what is still queued while the clock, the pool and the process information exist. The
    // children are stopped last, so the xterm and the compositor are still there while the desktop
    // is torn down.
    ~Rig() {
        images_.reset();
        desktop_.reset();
        main_.runUntilIdle();
        bench::stopChildren(children_);
    }

    const WindowListEntry& window() const { return window_; }

    // Drives one capture to its end on main_ by running the executor until the result lands in
    // `out`, for at most 10 s. The outer optional is empty when time ran out; the Expected inside
    // it tells whether the capture itself worked, so callers have to test both.
    std::optional<Captured> run(Task<Captured> capture) {
        std::optional<Captured> out;
        const TaskHandle<void> handle = spawn(main_, bench::keep(std::move(capture), out));
        runUntil([&] { return out.has_value(); }, 10s);
        return out;
    }

    SystemWindowImages& images() { return *images_; }

private:
    // Returns null as soon as a step fails. The half-built rig is then destroyed, which works
    // because the destructor's resets accept null pointers.
    static std::unique_ptr<Rig> start() {
        std::unique_ptr<Rig> rig(new Rig);
        auto desktop =
            X11Desktop::connect(rig->main_, rig->pool_, rig->clock_, rig->processes_, X11DesktopOptions{});
        if (!desktop) return nullptr;
        rig->desktop_ = std::move(desktop).value();
        rig->images_ = rig->desktop_->makeWindowImages(rig->screens_);
        // The sleep keeps the terminal open for 600 s without printing anything, so its content
        // stays still between captures.
        const auto xterm = spawnChild(
            {"xterm", "-geometry", "80x24+100+100", "-bg", "#2050a0", "-e", "sleep", "600"}, false);
        const auto compositor = spawnChild({"xcompmgr"}, false);
        if (!xterm || !compositor) return nullptr;
        rig->children_ = {xterm->pid, compositor->pid};
        // Both conditions must hold in the same pass: the xterm is listed, and capture access is
        // there. The two programs start on their own time, so one may be ready well before the
        // other.
        const bool ready = rig->runUntil([&] {
            // A listing that fails finds nothing in this pass, and the next pass asks again.
            const auto windows = rig->desktop_->windowList().onScreenWindows();
            if (windows)
                for (const WindowListEntry& entry : *windows)
                    if (entry.processIdentifier == xterm->pid) rig->window_ = entry;
            // Number 0 stands for a window not found yet. The match goes by process id, so other
            // windows in the session are not taken for the xterm.
            return rig->window_.number != 0 && rig->images_->hasCaptureAccess();
        });
        return ready ? std::move(rig) : nullptr;
    }

    template <class Done>
    bool runUntil(Done done, std::chrono::seconds timeout = 20s) {
        return bench::runMainUntil(main_, done, timeout, 1ms);
    }

    ManualExecutor main_;
    SystemProcessInformation processes_;
    SystemClock clock_;
    // Destroyed before the process information its jobs read.
    ThreadBackgroundPool pool_{2};
    // A fixed screen of 1280 by 800 instead of one read from the session; the backend gets it
    // through makeWindowImages.
    SimScreenListing screens_{{PlatformScreen{.number = std::nullopt,
                                              .name = "Main",
                                              .frame = Rect(0, 0, 1280, 800),
                                              .visibleFrame = Rect(0, 0, 1280, 800),
                                              .maximumRefreshRate = 60}}};
    // Declared after the executor, clock, pool and process information passed to connect, so those
    // are destroyed later than the desktop.
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<SystemWindowImages> images_;
    std::vector<pid_t> children_;
    WindowListEntry window_;
};

// The xterm's image, then the background of its frame without it: one capture of a single-window move.
void BM_CaptureWindowAndBackground(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr)
        return state.SkipWithError("no X session with xcompmgr (are Xvfb, xterm, xcompmgr installed?)");
    const WindowListEntry& window = rig->window();
    // The cast cuts off a fraction, so 484.7 becomes 484. Both captures are asked for this same
    // pixel size.
    const int width = static_cast<int>(window.bounds.size.width);
    const int height = static_cast<int>(window.bounds.size.height);
    std::size_t bytes = 0;
    double totalMs = 0;
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        // run() returns only when this capture is done or timed out, so the background capture
        // starts afterwards and the measured time is the sum of the two.
        const auto image = rig->run(rig->images().captureWindow(window.number, width, height));
        std::vector<std::uint32_t> excluded{window.number};
        const auto background =
            rig->run(rig->images().captureBackground(window.bounds, std::move(excluded), width, height));
        // Read before the results are checked, so the checks are not part of the time.
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        // Each result is tested twice, first for having finished and then for having succeeded,
        // before its bytes are read below.
        if (!image || !*image || !background || !*background) return state.SkipWithError("a capture failed");
        // The library expects seconds: 25 ms is passed as 0.025.
        state.SetIterationTime(ms / 1000);
        totalMs += ms;
        // Assigned and not added up, so the counter shows the bytes of one image and one
        // background, not of the whole run.
        bytes = (*image)->byteCount() + (*background)->byteCount();
    }
    // For example, 250 ms over 10 iterations is a mean of 25 ms, and a deadline share of 0.025.
    const double meanMs = totalMs / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["deadline_share"] = meanMs / kDeadlineMs;
    state.SetLabel(std::to_string(width) + "x" + std::to_string(height) + " xterm");
}
BENCHMARK(BM_CaptureWindowAndBackground)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
