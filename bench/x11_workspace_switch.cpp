// Whole project switches on a private X session (scripts/x-session, openbox) between two projects of ten
// xterms each: every switch minimises ten windows and restores ten. Wall and CPU time beside the design floor
// (one 80 ms settle per minimised or restored window, one window after another) and beside a shell loop of
// xdotool and wmctrl doing the same without verifying anything.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "XWorkspaceBench.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

constexpr int kWindowsPerProject = 10;
// Enters only the floor in this file. Changing it alters the reported ratio and not how long a
// switch really waits.
constexpr double kSettleSeconds = 0.08;
const ProjectID kSchool{"school"};
const ProjectID kDevelopment{"development"};

// Owns the desktop with both projects' xterms and keeps their window numbers per project for the
// shell loop. It is built once, and a failed start leaves a null pointer that makes both
// benchmarks skip.
class SwitchRig {
public:
    static SwitchRig* get() {
        static std::unique_ptr<SwitchRig> rig = [] {
            auto made = std::make_unique<SwitchRig>();
            return made->start() ? std::move(made) : nullptr;
        }();
        return rig.get();
    }

    X11Desktop& x() { return desk_.x(); }
    WorkspaceController& controller() { return *desk_.rig().controller; }
    // Any project other than school gets development's list, which is enough for the two projects
    // used here.
    const std::vector<std::uint32_t>& ids(const ProjectID& project) {
        return project == kSchool ? schoolIDs_ : developmentIDs_;
    }
    bool run(Task<void> task) { return desk_.run(std::move(task)); }

private:
    bool start() {
        const auto windows = desk_.start({kSchool, kDevelopment}, kWindowsPerProject);
        if (!windows) return false;
        for (const WindowDescriptor& window : *windows) {
            // The title decides the project: one beginning with "school" goes to school, and
            // everything else, a window without a title included, goes to development.
            const bool school = window.title && window.title->starts_with(kSchool.rawValue);
            // A returned value is an error and gives up the whole rig, so both projects hold all
            // their windows or nothing is measured.
            if (desk_.rig().store.assignWindow(window, school ? kSchool : kDevelopment,
                                               AssignmentOrigin::manual(), std::nullopt, {}))
                return false;
            (school ? schoolIDs_ : developmentIDs_)
                .push_back(
                    x().accessibility().windowNumber(window.accessibilityElement.rawValue).windowNumber);
        }
        return true;
    }

    bench::XWorkspaceDesk desk_;
    std::vector<std::uint32_t> schoolIDs_;
    std::vector<std::uint32_t> developmentIDs_;
};

// The floor of one switch: every window minimised or restored settles 80 ms, one after another.
constexpr double kFloorMs = 2 * kWindowsPerProject * kSettleSeconds * 1000;
// Mean of the last switchTwentyWindows call. Zero means it has not run, and switchWithShellLoop
// then leaves out the ratio.
double switchMs = 0;

// Switches back and forth, so each switch undoes the one before and the same two sets of windows
// serve every iteration.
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
        // The task yields no value: false here means only that it did not finish. How the switch
        // went has to be read from the controller's state below.
        if (!rig->run(rig->controller().switchProject(target, std::nullopt,
                                                      std::make_shared<GeometryWriteLease>()))) {
            state.SkipWithError("a switch did not finish");
            break;
        }
        const auto& results = rig->controller().state().results.get();
        // The newest result must name this iteration's target. Otherwise the failures of an
        // earlier switch would be counted again.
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
    // The floor is 2 * 10 * 0.08 * 1000 = 1600 ms, so a switch of 400 ms reports 0.25.
    state.counters["perFloor"] = switchMs / kFloorMs;
    state.SetItemsProcessed(state.iterations() * 2 * kWindowsPerProject);
}
// CPU time is taken over all threads of this process, so work on background threads counts and not
// just the main thread's share.
BENCHMARK(switchTwentyWindows)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The shell's way: xdotool minimises one project's windows, wmctrl activates the other's; nothing is
// verified, saved or focused afterwards.
void switchWithShellLoop(benchmark::State& state) {
    SwitchRig* rig = SwitchRig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    // Each ID is followed by a space, so the text can go straight between "in" and ";" in the
    // loops below.
    auto list = [](const std::vector<std::uint32_t>& ids) {
        std::string text;
        for (const auto id : ids) text += std::to_string(id) + ' ';
        return text;
    };
    bool toDevelopment = true;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // `away` is the project being left and `back` the one being entered, so both must be
        // chosen before the flag is turned.
        const std::string away = list(rig->ids(toDevelopment ? kSchool : kDevelopment));
        const std::string back = list(rig->ids(toDevelopment ? kDevelopment : kSchool));
        toDevelopment = !toDevelopment;
        // The status that reaches runShell is that of the last wmctrl, since the second loop ends
        // the script.
        if (!bench::runShell("for w in " + away + "; do xdotool windowminimize $w; done; for w in " + back +
                             "; do wmctrl -i -a $w; done")) {
            state.SkipWithError("the shell loop failed");
            break;
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    // Below 1 the project switch is faster than the shell loop, although it also checks its
    // windows.
    if (switchMs > 0) state.counters["switchPerShell"] = switchMs / ms;
    state.counters["perFloor"] = ms / kFloorMs;
    state.SetItemsProcessed(state.iterations() * 2 * kWindowsPerProject);
}
// xdotool and wmctrl are processes of their own, so their CPU time is not in this benchmark's CPU
// column. Wall time is the figure to compare.
BENCHMARK(switchWithShellLoop)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace quorvane

// SwitchRig starts no session itself. The runner receives the session command along with the
// arguments, and its result becomes the exit status.
int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
