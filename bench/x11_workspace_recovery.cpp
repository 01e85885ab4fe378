// Start-up recovery on a private X session (scripts/x-session, openbox) of twenty xterms in two projects, by
// a fresh object graph each time: the saved workspace has the active project's ten windows minimised by the
// system and the other project's ten open, so the pass minimises ten windows and restores ten with their
// saved frames. Wall time beside the design floor: one 80 ms settle per minimised or restored window, one
// window after another. Each pass leaves the desktop as the next one expects with the other project active.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "XWorkspaceBench.h"

namespace quorvane {
namespace {

constexpr int kWindowsPerProject = 10;
constexpr double kSettleSeconds = 0.08;
const ProjectID kSchool{"school"};
const ProjectID kDevelopment{"development"};

class RecoveryRig {
public:
    static RecoveryRig* get() {
        static std::unique_ptr<RecoveryRig> rig = [] {
            auto made = std::make_unique<RecoveryRig>();
            return made->start() ? std::move(made) : nullptr;
        }();
        return rig.get();
    }

    X11Desktop& x() { return desk_.x(); }

    // One pass by a fresh graph over the saved workspace with `active` as the active project; afterwards the
    // saved workspace is what that pass left, with the other project active. Wall milliseconds, or none.
    std::optional<double> recover() {
        testing::WorkspaceRig& rig = desk_.newRig();
        rig.scriptedLoad.result.workspace = saved_;
        const auto start = std::chrono::steady_clock::now();
        auto restoring = start;
        rig.recovery.hooks().onStateChanged = [&restoring](const WorkspaceRecoveryState& state) {
            if (state == WorkspaceRecoveryState::restoring()) restoring = std::chrono::steady_clock::now();
        };
        if (!desk_.run(rig.recover())) return std::nullopt;
        const auto end = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        matchingMs_ += std::chrono::duration<double, std::milli>(restoring - start).count();
        const auto& summary = rig.recovery.summary().get();
        if (rig.recovery.state().get() != WorkspaceRecoveryState::ready() || !summary) return std::nullopt;
        minimized_ = summary->minimizeResult.results.size();
        restored_ = summary->restoreResult.results.size();
        saved_ = rig.store.workspaceSnapshot();
        saved_.activeProjectID = saved_.activeProjectID == kSchool ? kDevelopment : kSchool;
        return ms;
    }

    std::size_t minimized() const { return minimized_; }
    // Milliseconds of all passes so far until their matches were applied (load, discovery, matching).
    double matchingMs() const { return matchingMs_; }
    std::size_t restored() const { return restored_; }

private:
    // Assigns the xterms, lets the system minimise school's by switching to development, and saves that
    // workspace with school active.
    bool start() {
        const auto windows = desk_.start({kSchool, kDevelopment}, kWindowsPerProject);
        if (!windows) return false;
        testing::WorkspaceRig& rig = desk_.rig();
        for (const WindowDescriptor& window : *windows) {
            const bool school = window.title && window.title->starts_with(kSchool.rawValue);
            if (rig.store.assignWindow(window, school ? kSchool : kDevelopment, AssignmentOrigin::manual(),
                                       std::nullopt, {}))
                return false;
        }
        if (!desk_.run(rig.controller->switchProject(kDevelopment, std::nullopt,
                                                     std::make_shared<GeometryWriteLease>())))
            return false;
        saved_ = rig.store.workspaceSnapshot();
        saved_.activeProjectID = kSchool;
        return true;
    }

    bench::XWorkspaceDesk desk_;
    PersistedWorkspace saved_;
    std::size_t minimized_ = 0;
    std::size_t restored_ = 0;
    double matchingMs_ = 0;
};

constexpr double kFloorMs = 2 * kWindowsPerProject * kSettleSeconds * 1000;

void recoverTwentyXterms(benchmark::State& state) {
    RecoveryRig* rig = RecoveryRig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    const auto before = rig->x().roundTrips();
    double total = 0;
    for (auto _ : state) {
        const std::optional<double> ms = rig->recover();
        if (!ms) {
            state.SkipWithError("a pass did not finish");
            break;
        }
        state.SetIterationTime(*ms / 1000);
        total += *ms;
    }
    state.counters["roundTrips"] = benchmark::Counter(static_cast<double>(rig->x().roundTrips() - before),
                                                      benchmark::Counter::kAvgIterations);
    state.counters["minimized"] = static_cast<double>(rig->minimized());
    state.counters["restored"] = static_cast<double>(rig->restored());
    state.counters["matchingMs"] = rig->matchingMs() / static_cast<double>(state.iterations());
    state.counters["floorMs"] = kFloorMs;
    state.counters["perFloor"] = total / static_cast<double>(state.iterations()) / kFloorMs;
}
BENCHMARK(recoverTwentyXterms)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
