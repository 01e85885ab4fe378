/*
 * Sets up a simulated desktop, a project store, file-backed persistence and the recovery
 * controller, and times a whole recovery and a single save on them. Desk owns all of it: its
 * constructor puts the windows on display B and keeps the resulting display state, reset() returns
 * to that state, and recover() applies a topology that has only display A. Saves go through
 * CountingPersistence, so a run reports how many whole-workspace saves it made as well as its
 * time.
 */
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSizes.h"
#include "SimLayoutBenchSupport.h"
#include "async/InlineBackgroundPool.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "async/VirtualClock.h"
#include "displayrecovery/DisplayRecoveryController.h"
#include "layout/LayoutSizeConstraints.h"
#include "model/VirtualProject.h"
#include "persistence/WorkspaceFileSystem.h"
#include "persistence/WorkspaceMutationController.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/sim/SimUuidGenerator.h"
#include "store/ProjectStore.h"

// Display recovery after an unplug: 4, 12 or 40 windows of the active freeform project go from display B
// to display A, each intent saved as a whole workspace of 5,000 records in a real file before its window
// moves. Beside it, one save of the same workspace. Frames land on the simulated desktop at once.
namespace quorvane {
namespace {

constexpr int kOtherRecords = 5000;

// The workspace store with its whole-workspace saves counted.
class CountingPersistence final : public WorkspacePersisting {
public:
    explicit CountingPersistence(std::shared_ptr<WorkspacePersisting> inner) : inner_(std::move(inner)) {}
    Task<WorkspaceLoadResult> load() override { return inner_->load(); }
    Task<std::optional<WorkspacePersistenceError>> save(PersistedWorkspace workspace) override {
        // Counted when the save is requested, so one that later fails is included.
        ++saves;
        return inner_->save(std::move(workspace));
    }
    // Forwarded without counting, as is the flush below, so that the counter stands for
    // whole-workspace saves alone.
    Task<void> scheduleFrameOnlySave(PersistedWorkspace workspace) override {
        return inner_->scheduleFrameOnlySave(std::move(workspace));
    }
    Task<std::optional<WorkspacePersistenceError>> flushPendingFrameSave() override {
        return inner_->flushPendingFrameSave();
    }
    // Grows over the life of the desk and is not reset; readers take the difference between two
    // readings.
    long saves = 0;

private:
    std::shared_ptr<WorkspacePersisting> inner_;
};

// Writes one byte and leaves the rest of the id at its default, so equal numbers give equal ids.
// Here 1 stands for display A and 2 for display B, in the known identities and in the topologies
// alike.
DisplayIdentityID identity(std::uint8_t n) {
    DisplayIdentityID id;
    id.rawValue.bytes[0] = n;
    return id;
}

struct Desk {
    explicit Desk(int count) {
        clock.setWallNow(WallTime{800'000'000});
        DisplayWorkspaceState state;
        state.knownIdentities = {{identity(1), {}}, {identity(2), {}}};
        store.setDisplayState(state);
        // Must run before the windows below are assigned: it takes the first record of the
        // snapshot as its model and clears the others, so records made earlier would be lost.
        addOtherRecords();
        for (int n = 0; n < count; ++n) {
            auto application = desktop.addApplication(
                {.identifier = "com.example.app" + std::to_string(n), .name = "App " + std::to_string(n)});
            // A cascade that repeats after 40 windows. Window 0 starts at x 1500 and window 39 at
            // 1500 + 20 × 39 = 2280, with its right edge at 2880, so every window lies within
            // display B's horizontal span of 1440 to 3360.
            application.addWindow({.frame = Rect(1500.0 + 20 * (n % 40), 100.0 + 10 * (n % 40), 600, 400)});
            elements.push_back({application.pid(), application.window(0)});
        }
        for (const WindowDescriptor& window : windows())
            store.assignWindow(window, ProjectID{"school"}, AssignmentOrigin::manual(), std::nullopt, {});
        // The first entry is only a starting value; the loop replaces it with the school project's
        // own configuration.
        ProjectLayoutConfiguration configuration = store.projectLayouts().get().front();
        for (const auto& each : store.projectLayouts().get())
            if (each.projectID == ProjectID{"school"}) configuration = each;
        configuration.preset = LayoutPreset::freeform;
        store.updateProjectLayout(configuration);
        // Set before the placements are captured, so that the capture works from the topology with
        // both displays.
        store.setDisplayCaptureTopology(topology(true));
        // Both lookups are dereferenced without a check, which relies on the loop above having
        // assigned each of these windows.
        for (const WindowDescriptor& window : windows())
            store.captureWorkingPlacement(window, *store.record(*store.recordID(window.id)));
        // Taken last, so that reset() restores a state that already holds the captured placements.
        captured = store.displayState().get();
    }
    // This body runs before the members are destroyed, so the folder is removed while the
    // persistence objects still exist. The error_code overload reports a failed removal through
    // its argument instead of throwing out of the destructor.
    ~Desk() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Remembered windows of another project, none open now: one record assigned, then copied under fresh
    // identities into the workspace in one replace (assigning each would take minutes).
    void addOtherRecords() {
        WindowDescriptor other;
        other.id = {900000, 1};
        other.processIdentifier = other.id.processIdentifier;
        other.bundleIdentifier = "com.example.other";
        other.hasPersistentBundleIdentifier = true;
        other.applicationName = "Other";
        other.role = "AXWindow";
        other.subrole = "AXStandardWindow";
        other.frame = Rect(10, 10, 300, 200);
        store.assignWindow(other, ProjectID{"personal"}, AssignmentOrigin::manual(), std::nullopt, {});
        store.unbindWindow(other.id);
        PersistedWorkspace workspace = store.workspaceSnapshot();
        // A copy, not a reference, because the vector it comes from is cleared next.
        const PersistedWindowRecord model = workspace.windows.front();
        workspace.windows.clear();
        std::vector<WindowRecordID> memberOrder;
        for (int n = 0; n < kOtherRecords; ++n) {
            PersistedWindowRecord record = model;
            record.id.rawValue = uuids.makeRandom();
            memberOrder.push_back(record.id);
            workspace.windows.push_back(std::move(record));
        }
        // The stored order names the record that was just dropped. It is replaced by the new ids,
        // in the same order as the records, so that the order and the records agree.
        for (auto& configuration : workspace.projectLayouts)
            if (configuration.projectID == ProjectID{"personal"}) configuration.memberOrder = memberOrder;
        // A rejected workspace stops the setup here; otherwise the benchmark would time saves of a
        // far smaller one.
        if (const auto invalid = store.replaceWorkspace(workspace))
            throw std::runtime_error("the bench workspace is not valid: " +
                                     std::to_string(static_cast<int>(invalid->kind)));
    }

    // mkdtemp creates the folder and writes its real name over the six X characters in place, so
    // the string must be writable and is itself the result.
    static std::string temporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
        return pattern;
    }

    // With B this is the desk before the unplug, without it the desk after. The display list and
    // the topology key describe the same displays, so B has to be added to both.
    static DisplayTopologySnapshot topology(bool withB) {
        DisplayTopologySnapshot made;
        made.signature.primaryScreenTop = 900;
        TopologyDisplay a;
        a.probe.runtimeID = 1;
        a.identity = DisplayIdentityResolution::resolved(identity(1));
        a.isPrimary = true;
        a.frame = Rect(0, 0, 1440, 900);
        // The visible area starts 25 points in and is 875 high, so it ends with the full frame at
        // 900.
        a.visibleFrame = Rect(0, 25, 1440, 875);
        made.signature.displays.push_back(a);
        made.topologyKey = DisplayTopologyKey{{identity(1)}, DisplayTopologyKey::Mode::extended};
        if (withB) {
            TopologyDisplay b;
            b.probe.runtimeID = 2;
            b.identity = DisplayIdentityResolution::resolved(identity(2));
            b.frame = Rect(1440, 0, 1920, 1080);
            b.visibleFrame = b.frame;
            made.signature.displays.push_back(b);
            made.topologyKey->identities.push_back(identity(2));
        }
        return made;
    }

    // Built anew from the desktop at each call, so the frames are the current ones, also for the
    // reconciler that calls this.
    std::vector<WindowDescriptor> windows() const { return simWindowDescriptors(desktop, elements); }

    // Back on display B as captured, then B unplugged.
    void reset() {
        // The same positions as in the constructor; the two formulas must change together, or the
        // windows would no longer match the captured state.
        for (std::size_t n = 0; n < elements.size(); ++n)
            desktop.moveWindow(elements[n].second, {1500.0 + 20 * static_cast<double>(n % 40),
                                                    100.0 + 10 * static_cast<double>(n % 40)});
        store.setDisplayState(captured);
        store.pauseGeometry();
        store.resumeGeometry();
    }

    std::optional<ProjectLayoutResult> recover() {
        DisplayRecoveryApplyRequest request;
        request.topology = topology(false);
        request.topologyChanged = true;
        // The request stays current for the whole run, so it is not given up as outdated.
        request.isCurrent = [] { return true; };
        // Folds two optionals into one: an empty result means either that runToEnd gave no value
        // or that the controller returned none.
        return runToEnd(main, recovery.apply(std::move(request))).value_or(std::nullopt);
    }

    // Members are built in this order, and later ones take references to earlier ones: the desktop
    // uses the executor and clock, the store uses the desktop's processes, the persistence uses
    // the folder and the file helpers, and the recovery controller uses most of what precedes it.
    // Moving a member above something it uses would hand it an object that is not yet built.
    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
    std::string folder = temporaryFolder();
    std::vector<std::pair<std::int32_t, AccessibilityElement>> elements;
    ProjectStore store{
        VirtualProject::defaultProjects(), ProjectID{"school"},
        ProjectStore::Environment{clock, uuids, desktop.processes(), [](const std::string&) {}}};
    SystemWorkspaceFileSystem files;
    POSIXWorkspaceAtomicFileReplacer replacer;
    InlineBackgroundPool pool;
    std::shared_ptr<CountingPersistence> persistence =
        std::make_shared<CountingPersistence>(WorkspacePersistenceStore::make(
            std::filesystem::path(folder) / "workspace-v1.json",
            {ProjectID{"school"}, ProjectID{"development"}, ProjectID{"personal"}},
            {files, replacer, uuids, clock, clock, main, pool}));
    WorkspaceMutationController mutations{main, store, persistence};
    DirectFrameWriter frames{desktop};
    // The lambda keeps this pointer, so a Desk must stay at the address where it was built.
    CountingReconciler reconciler{[this] { return windows(); }};
    LayoutSizeConstraints sizeConstraints;
    DisplayRecoveryController recovery{
        store,           mutations,
        reconciler,      frames,
        &frames,         DisplayRecoveryPlanner{WindowEligibilityPolicy{desktop.processes().ownPid()}},
        sizeConstraints, nullptr,
        {&clock, &uuids}};
    DisplayWorkspaceState captured;
};

void BM_DisplayRecoveryAfterUnplug(benchmark::State& state) {
    Desk desk(static_cast<int>(state.range(0)));
    long runs = 0;
    long saves = 0;
    long applied = 0;
    for (auto _ : state) {
        state.PauseTiming();
        desk.reset();
        // Read after reset(), so that only saves made by the recovery itself enter the difference.
        const long before = desk.persistence->saves;
        state.ResumeTiming();
        auto result = desk.recover();
        // Counted in the first run only: every run starts from the same state, and adding them all
        // up would multiply the number of windows by the number of runs.
        if (result && runs == 0)
            for (const auto& window : result->windows)
                if (window.outcome.kind == ProjectLayoutWindowResult::Outcome::Kind::applied) ++applied;
        if (!result && runs == 0) state.SkipWithError("the recovery was refused");
        benchmark::DoNotOptimize(result);
        saves += desk.persistence->saves - before;
        ++runs;
    }
    // An average over the runs: 20 saves in 5 runs are reported as 4.
    state.counters["workspace saves/run"] = static_cast<double>(saves) / static_cast<double>(runs);
    state.counters["windows moved"] = static_cast<double>(applied);
}
// 4 and 12 windows; with QV_BENCH_LARGE set also 40, whose run takes seconds.
void unplugSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(4)->Arg(12);
    if (bench::largeSizesWanted()) benchmark->Arg(40);
}
BENCHMARK(BM_DisplayRecoveryAfterUnplug)->Apply(unplugSizes)->Unit(benchmark::kMillisecond);

void BM_OneWorkspaceSave(benchmark::State& state) {
    // The 40 assigned windows add their records to the 5,000 others, so each save covers 5,040
    // records. The desk is built once, outside the timed loop.
    Desk desk(40);
    for (auto _ : state) {
        auto failure = runToEnd(desk.main, desk.mutations.persistDisplayIntent());
        benchmark::DoNotOptimize(failure);
    }
}
BENCHMARK(BM_OneWorkspaceSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
