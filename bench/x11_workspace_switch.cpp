// Whole project switches on a private X session (scripts/x-session, openbox) between two projects of ten
// xterms each: every switch minimises ten windows and restores ten. Wall and CPU time beside the design floor
// (one 80 ms settle per minimised or restored window, one window after another) and beside a shell loop of
// xdotool and wmctrl doing the same without verifying anything.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "XBenchChild.h"
#include "async/ManualExecutor.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/TaskHandle.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/sim/SimScreenListing.h"
#include "platform/x11/X11Desktop.h"
#include "workspace/WorkspaceRig.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

constexpr int kWindowsPerProject = 10;
constexpr double kSettleSeconds = 0.08;
const ProjectID kSchool{"school"};
const ProjectID kDevelopment{"development"};

class SwitchRig {
public:
    static SwitchRig* get() {
        static std::unique_ptr<SwitchRig> rig = [] {
            auto made = std::make_unique<SwitchRig>();
            return made->start() ? std::move(made) : nullptr;
        }();
        return rig.get();
    }

    ~SwitchRig() {
        rig_.reset();
        desktop_.reset();
        main_.runUntilIdle();
        for (const pid_t pid : xterms_) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }

    X11Desktop& x() { return *desktop_; }
    WorkspaceController& controller() { return *rig_->controller; }
    const std::vector<std::uint32_t>& ids(const ProjectID& project) {
        return project == kSchool ? schoolIDs_ : developmentIDs_;
    }

    bool run(Task<void> task, std::chrono::seconds timeout = 30s) {
        bool done = false;
        spawn(main_, finish(std::move(task), done));
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            main_.runUntilIdle();
            if (done) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(200us);
        }
    }

private:
    static Task<void> finish(Task<void> task, bool& done) {
        co_await std::move(task);
        done = true;
    }
    template <class T>
    static Task<void> keep(Task<T> task, std::optional<T>& out) {
        out = co_await std::move(task);
    }

    bool start() {
        auto desktop = X11Desktop::connect(main_, pool_, processes_, X11DesktopOptions{});
        if (!desktop) return false;
        desktop_ = std::move(desktop).value();
        for (const ProjectID& project : {kSchool, kDevelopment}) {
            for (int i = 0; i < kWindowsPerProject; ++i) {
                const int index = static_cast<int>(xterms_.size());
                const std::string geometry =
                    "40x10+" + std::to_string(40 * index) + "+" + std::to_string(25 * index);
                const auto child =
                    bench::spawnChild({"xterm", "-geometry", geometry, "-T",
                                       project.rawValue + " " + std::to_string(i), "-e", "sleep", "600"},
                                      false);
                if (!child) return false;
                xterms_.push_back(child->pid);
            }
        }
        rig_ = std::make_unique<testing::WorkspaceRig>(
            testing::WorkspaceRigPlatform{main_, clock_, clock_, pool_, sleeper_, uuids_,
                                          desktop_->accessibility(), desktop_->applications(), processes_,
                                          screens_},
            std::nullopt, static_cast<std::int32_t>(::getpid()));
        if (!run(rig_->openLikeRecovery())) return false;
        std::optional<std::vector<WindowDescriptor>> windows;
        for (int attempt = 0; attempt < 100; ++attempt) {
            windows.reset();
            if (!run(keep(rig_->discovery->refreshWindows(), windows))) return false;
            if (windows->size() >= 2 * kWindowsPerProject) break;
            std::this_thread::sleep_for(100ms);
        }
        if (windows->size() < 2 * kWindowsPerProject) return false;
        for (const WindowDescriptor& window : *windows) {
            const bool school = window.title && window.title->starts_with(kSchool.rawValue);
            if (rig_->store.assignWindow(window, school ? kSchool : kDevelopment, AssignmentOrigin::manual(),
                                         std::nullopt, {}))
                return false;
            (school ? schoolIDs_ : developmentIDs_)
                .push_back(desktop_->accessibility()
                               .windowNumber(window.accessibilityElement.rawValue)
                               .windowNumber);
        }
        return true;
    }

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
    std::vector<std::uint32_t> schoolIDs_;
    std::vector<std::uint32_t> developmentIDs_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<testing::WorkspaceRig> rig_;
};

// The floor of one switch: every window minimised or restored settles 80 ms, one after another.
constexpr double kFloorMs = 2 * kWindowsPerProject * kSettleSeconds * 1000;
double switchMs = 0;

void switchTwentyWindows(benchmark::State& state) {
    SwitchRig* rig = SwitchRig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    const auto before = rig->x().roundTrips();
    bool toDevelopment = true;
    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const ProjectID target = toDevelopment ? kDevelopment : kSchool;
        toDevelopment = !toDevelopment;
        if (!rig->run(rig->controller().switchProject(target, std::nullopt,
                                                      std::make_shared<GeometryWriteLease>()))) {
            state.SkipWithError("a switch did not finish");
            break;
        }
        const auto& results = rig->controller().state().results.get();
        if (results.empty() || results.back().targetProjectID != target) {
            state.SkipWithError("a switch left no result");
            break;
        }
        failures += results.back().windowFailureCount();
    }
    switchMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
               static_cast<double>(state.iterations());
    state.counters["roundTrips"] = benchmark::Counter(static_cast<double>(rig->x().roundTrips() - before),
                                                      benchmark::Counter::kAvgIterations);
    state.counters["failures"] = benchmark::Counter(failures, benchmark::Counter::kAvgIterations);
    state.counters["floorMs"] = kFloorMs;
    state.counters["perFloor"] = switchMs / kFloorMs;
    state.SetItemsProcessed(state.iterations() * 2 * kWindowsPerProject);
}
BENCHMARK(switchTwentyWindows)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The shell's way: xdotool minimises one project's windows, wmctrl activates the other's; nothing is
// verified, saved or focused afterwards.
void switchWithShellLoop(benchmark::State& state) {
    SwitchRig* rig = SwitchRig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    auto list = [](const std::vector<std::uint32_t>& ids) {
        std::string text;
        for (const auto id : ids) text += std::to_string(id) + ' ';
        return text;
    };
    bool toDevelopment = true;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const std::string away = list(rig->ids(toDevelopment ? kSchool : kDevelopment));
        const std::string back = list(rig->ids(toDevelopment ? kDevelopment : kSchool));
        toDevelopment = !toDevelopment;
        if (!bench::runShell("for w in " + away + "; do xdotool windowminimize $w; done; for w in " + back +
                             "; do wmctrl -i -a $w; done")) {
            state.SkipWithError("the shell loop failed");
            break;
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    if (switchMs > 0) state.counters["switchPerShell"] = switchMs / ms;
    state.counters["perFloor"] = ms / kFloorMs;
    state.SetItemsProcessed(state.iterations() * 2 * kWindowsPerProject);
}
BENCHMARK(switchWithShellLoop)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
