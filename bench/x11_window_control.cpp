// Window control on a private X session (scripts/x-session, openbox) with 20 xterms: a direct batch of
// moves through the coordinated placement beside a `wmctrl -e` loop moving the same windows, and
// minimising then restoring them through the project visibility batch beside the design floor (an 80 ms
// settle per window, one window after another) and a shell loop of xdotool and wmctrl. Wall time and, for
// the backend, round trips; ratios once both sides of a comparison have run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchTasks.h"
#include "XBenchChild.h"
#include "async/ManualExecutor.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/TaskHandle.h"
#include "async/ThreadBackgroundPool.h"
#include "model/VirtualProject.h"
#include "persistence/WorkspaceMutationController.h"
#include "persistence/WorkspacePersisting.h"
#include "platform/AccessibilityNames.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/x11/X11Desktop.h"
#include "store/ProjectStore.h"
#include "tracking/ProjectWindowVisibilityController.h"
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"
#include "windows/WindowControlService.h"
#include "windows/WindowVisibilityService.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
namespace attr = ax::attribute;

// target() lays the windows out in 5 columns and 4 rows, which fits this count exactly. A 21st
// window, index 20, would start a fifth row at y = 4 * 190 = 760 on a screen 800 high.
constexpr int kWindows = 20;
// Handed to the visibility service as its settle time and also used for the floor, so a change
// here moves the measured batch and its yardstick together.
constexpr double kSettleSeconds = 0.08;
const ProjectID kProject{"school"};

using bench::Child;
using bench::readLine;
using bench::spawnChild;

// Saves succeed at once; nothing is written.
class NoPersistence final : public WorkspacePersisting {
public:
    Task<WorkspaceLoadResult> load() override { co_return WorkspaceLoadResult{}; }
    // An empty optional is the "no error" answer, so the mutation controller sees each save as
    // done and the timed batches include no disk write of the workspace.
    Task<std::optional<WorkspacePersistenceError>> save(PersistedWorkspace) override {
        co_return std::nullopt;
    }
    Task<void> scheduleFrameOnlySave(PersistedWorkspace) override { co_return; }
    Task<std::optional<WorkspacePersistenceError>> flushPendingFrameSave() override {
        co_return std::nullopt;
    }
};

// The private session with 20 xterms, each a process of its own, observed and assigned to a project.
// Built on first use; stopped at exit.
class Rig {
public:
    static Rig* get() {
        // The initialiser runs once per process. If the session cannot start, the null pointer
        // stays, so every benchmark here skips at once instead of waiting for another attempt.
        static std::unique_ptr<Rig> rig = start();
        return rig.get();
    }

    ~Rig() {
        // Users go before what they use: the controller holds references to the store, the
        // mutations and the visibility service, the service refers to its client, and the client
        // to the desktop's accessibility object. On a rig that failed half-way some of these are
        // still null, and resetting them does nothing.
        controller_.reset();
        mutations_.reset();
        store_.reset();
        visibilityService_.reset();
        visibilityClient_.reset();
        control_.reset();
        desktop_.reset();
        // Runs whatever is still queued on the main executor once the objects above are gone,
        // while the pool, clocks and executor, plain members, still exist.
        main_.runUntilIdle();
        // The xterms are clients of the private session, so they are stopped before the session
        // itself is ended and waited for.
        bench::stopChildren(xterms_);
        ::close(session_.input);
        ::waitpid(session_.pid, nullptr, 0);
        ::close(session_.output);
    }

    X11Desktop& desktop() { return *desktop_; }
    const std::vector<WindowDescriptor>& windows() const { return windows_; }
    const std::vector<std::uint32_t>& ids() const { return ids_; }
    WindowControlService& control() { return *control_; }
    ProjectWindowVisibilityController& visibility() { return *controller_; }
    X11Desktop& x() { return *desktop_; }

    // Runs main-thread work until `done` holds, for at most `timeout`.
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds timeout = 15s) {
        // main_ is a manual executor, so its queued work moves on only while a caller pumps it
        // here. Set-up and the visibility batches both depend on this call.
        return bench::runMainUntil(main_, done, timeout);
    }

    // Turns an asynchronous batch into a blocking call: the wrapped task stores its result in
    // `out`, and the loop pumps the main executor until that is filled. No result after 30 seconds
    // gives nullopt, which is different from a finished batch with failed windows.
    std::optional<WindowVisibilityBatchResult> run(Task<WindowVisibilityBatchResult> batch) {
        std::optional<WindowVisibilityBatchResult> out;
        const TaskHandle<void> handle = spawn(main_, bench::keep(std::move(batch), out));
        if (!runUntil([&] { return out.has_value(); }, 30s)) return std::nullopt;
        return out;
    }

private:
    static std::unique_ptr<Rig> start() {
        auto session = spawnChild({QV_X_SESSION});
        if (!session) return nullptr;
        // The rig takes the session over before anything else can fail, so each early return below
        // runs the destructor, which closes and reaps the session. The constructor is private,
        // hence plain new and not make_unique.
        std::unique_ptr<Rig> rig(new Rig(*session));
        // The session reports one line when it is up, "ready", the display and the authority file,
        // parted by spaces. The text after "ready " is cut at its first space, so an authority
        // path may itself contain spaces.
        const auto ready = readLine(session->output, 30s);
        if (!ready || !ready->starts_with("ready ")) return nullptr;
        const std::string rest = ready->substr(6);
        ::setenv("DISPLAY", rest.substr(0, rest.find(' ')).c_str(), 1);
        ::setenv("XAUTHORITY", rest.substr(rest.find(' ') + 1).c_str(), 1);
        // Comes after the two setenv calls, because the desktop connection and the xterms must
        // find the private display and not the one the benchmark was launched from.
        if (!rig->showXterms()) return nullptr;
        return rig;
    }

    explicit Rig(Child session) : session_(session) {}

    // Brings the rig up in dependency order: connection, xterms, their accessibility elements,
    // services, and last the store entries. On false, start() drops the rig and the destructor
    // clears up whatever exists by then.
    bool showXterms() {
        auto desktop = X11Desktop::connect(main_, pool_, clock_, processes_, X11DesktopOptions{});
        if (!desktop) return false;
        desktop_ = std::move(desktop).value();
        for (int i = 0; i < kWindows; ++i) {
            // xterm reads 40x10 as character cells and the offsets as pixels. Window 3 gets
            // "40x10+90+60", and the last one, 19, gets "40x10+570+380", so the windows begin as a
            // cascade.
            const std::string geometry = "40x10+" + std::to_string(30 * i) + "+" + std::to_string(20 * i);
            // The xterm runs sleep instead of a shell, so no prompt changes its title or contents.
            // It closes when sleep ends, which gives the whole run ten minutes from here.
            const auto child = spawnChild(
                {"xterm", "-geometry", geometry, "-T", "Term " + std::to_string(i), "-e", "sleep", "600"},
                false);
            if (!child) return false;
            // Recorded at once, so that a failure at a later window still leaves this one for the
            // destructor to stop.
            xterms_.push_back(child->pid);
        }
        auto& ax = desktop_->accessibility();
        // Filled across several polls. An xterm already found is not read again, and a poll stops
        // at the first one that does not yet show exactly one window, so the next poll resumes
        // there.
        std::vector<std::optional<AccessibilityElement>> found(kWindows);
        const bool shown = runUntil([&] {
            for (int i = 0; i < kWindows; ++i) {
                if (found[i]) continue;
                const auto read =
                    ax.copyAttribute(AccessibilityElement::application(xterms_[i]), attr::windows);
                // Null when the read failed or returned something other than a list. That counts
                // as "not yet", the same as an empty list, because a new xterm needs time to map
                // its window.
                const auto* list = read.get<AccessibilityElementList>();
                if (list == nullptr || list->size() != 1) return false;
                found[i] = list->front();
            }
            return true;
        });
        if (!shown) return false;
        std::vector<AccessibilityElement> elements;
        for (const auto& each : found) elements.push_back(*each);

        // The services receive pointers to the rig's own clock, sleeper and UUID generator, so the
        // rig must stay at one address. It lives behind a unique_ptr and is not moved.
        control_.reset(new WindowControlService{AXEnhancedUserInterfaceLeaseCoordinator::create(ax),
                                                {&ax, &clock_, &sleeper_, &uuids_}});
        visibilityClient_ = std::make_unique<SystemWindowVisibilityAccessibilityClient>(ax);
        visibilityService_.reset(new WindowVisibilityService{
            *visibilityClient_, kSettleSeconds, 0.6, {&clock_, &sleeper_, &uuids_}});

        store_ = std::make_unique<ProjectStore>(
            VirtualProject::defaultProjects(), kProject,
            ProjectStore::Environment{clock_, uuids_, processes_, [](const std::string&) {}});
        mutations_ =
            std::make_unique<WorkspaceMutationController>(main_, *store_, std::make_shared<NoPersistence>());
        controller_ = std::make_unique<ProjectWindowVisibilityController>(
            *store_, *mutations_, *visibilityService_,
            ProjectWindowVisibilityController::Environment{&pool_, &clock_, &uuids_});
        // One index ties everything together: xterms_[i], elements[i], windows_[i] and ids_[i] all
        // mean the same window, and the placement benchmarks depend on it when they pair sizes,
        // targets and IDs.
        for (int i = 0; i < kWindows; ++i) {
            WindowDescriptor window;
            window.id = {xterms_[i], elements[i].hash()};
            window.accessibilityElement = {elements[i]};
            window.processIdentifier = xterms_[i];
            window.applicationName = "XTerm";
            window.title = "Term " + std::to_string(i);
            window.role = "AXWindow";
            window.subrole = "AXStandardWindow";
            store_->recordObservedWindow(window);
            // A returned value is an error. One refused assignment abandons the rig, since a
            // project with fewer windows would make the figures incomparable.
            if (store_->assignWindow(window, kProject, AssignmentOrigin::manual(), std::nullopt, {}))
                return false;
            windows_.push_back(window);
            // The number by which the shell benchmarks name this window to wmctrl and xdotool.
            ids_.push_back(ax.windowNumber(elements[i]).windowNumber);
        }
        return true;
    }

    Child session_;
    // The executor, pool, clocks and generators are declared ahead of the objects that refer to
    // them. Members are destroyed in reverse order, so they also outlive those objects.
    ManualExecutor main_;
    ThreadBackgroundPool pool_{2};
    SystemProcessInformation processes_;
    SystemClock clock_;
    SystemThreadSleeper sleeper_;
    SystemUuidGenerator uuids_;
    std::vector<pid_t> xterms_;
    std::vector<WindowDescriptor> windows_;
    std::vector<std::uint32_t> ids_;
    std::unique_ptr<X11Desktop> desktop_;
    std::unique_ptr<WindowControlService> control_;
    std::unique_ptr<SystemWindowVisibilityAccessibilityClient> visibilityClient_;
    std::unique_ptr<WindowVisibilityService> visibilityService_;
    std::unique_ptr<ProjectStore> store_;
    std::unique_ptr<WorkspaceMutationController> mutations_;
    std::unique_ptr<ProjectWindowVisibilityController> controller_;
};

// Mean milliseconds of the two sides of each comparison, kept for the ratio of the side that runs second.
double placementMs = 0;
// Zero means that the batch has not run, for instance because a filter left it out, and the shell
// side then reports no ratio. Benchmarks run in the order they are registered, so each backend
// benchmark stands before its shell counterpart.
double visibilityMs = 0;

// Positions alternate between two layouts of 5 columns and 4 rows on the rig's 1280x800 screen, so that
// every batch moves every window. Sizes stay: an xterm keeps whole character cells, and a size between
// cells would send every window through the one-window correction.
Point target(int index, bool flip) {
    // Index 7 is column 2, row 1: (500, 190) in one layout and (510, 198) in the other. The
    // integer division gives the row, so it must happen before the multiplication by 190.0.
    return Point((index % 5) * 250.0 + (flip ? 10 : 0), (index / 5) * 190.0 + (flip ? 8 : 0));
}

// Reads the sizes once, then in each iteration builds 20 frame requests for the other layout and
// passes them to the control service in a single call. Building the requests is inside the timed
// part, as building the script is in the wmctrl loop.
void placeDirectBatch(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    std::vector<Size> sizes;
    for (const auto& window : rig->windows()) {
        const auto read =
            rig->x().accessibility().copyAttribute(window.accessibilityElement.rawValue, attr::size);
        if (read.get<Size>() == nullptr) return state.SkipWithError("cannot read the xterms' sizes");
        sizes.push_back(*read.get<Size>());
    }
    // Taken after the size reads, so the counter covers the moves alone and not the preparation.
    const auto before = rig->x().roundTrips();
    bool flip = false;
    int failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        flip = !flip;
        std::vector<WindowFrameRequest> requests;
        for (int i = 0; i < kWindows; ++i) {
            const Point origin = target(i, flip);
            WindowFrameRequest request;
            request.window = rig->windows()[i];
            // Repeats the size the window already has, so that only its origin changes.
            request.frame = {origin.x, origin.y, sizes[i].width, sizes[i].height};
            requests.push_back(request);
        }
        for (const auto& result : rig->control().applyFrames(requests, false, 60, true, [] { return true; }))
            failed += result.succeeded ? 0 : 1;
    }
    const double iterations = static_cast<double>(state.iterations());
    // Timed by hand because the mean is needed after this function returns, for the ratio in
    // placeWithWmctrlLoop. The library may call the function several times with growing iteration
    // counts, and the last call's mean is the one that stays.
    placementMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        iterations;
    state.counters["roundTrips"] = benchmark::Counter(static_cast<double>(rig->x().roundTrips() - before),
                                                      benchmark::Counter::kAvgIterations);
    state.counters["failed"] = benchmark::Counter(failed, benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kWindows);
}
// Real time, because much of the work happens in the X server and the window manager, and this
// process's CPU time would miss it.
BENCHMARK(placeDirectBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same moves, one wmctrl each; nothing waits for the window manager or checks where the windows went.
void placeWithWmctrlLoop(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    bool flip = false;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        flip = !flip;
        std::string script;
        for (int i = 0; i < kWindows; ++i) {
            const Point origin = target(i, !flip);
            // The two -1 values keep the width and height, matching the direct batch. The targets
            // are whole numbers, so the casts to int lose nothing.
            script += "wmctrl -i -r " + std::to_string(rig->ids()[i]) + " -e 0," +
                      std::to_string(static_cast<int>(origin.x)) + "," +
                      std::to_string(static_cast<int>(origin.y)) + ",-1,-1; ";
        }
        // The closing "true" sets the exit status of the script, so a single failing wmctrl does
        // not end the benchmark.
        if (!bench::runShell(script + "true")) {
            state.SkipWithError("the wmctrl loop failed");
            break;
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    // Below 1 the direct batch is the faster side: 5 ms against 50 ms gives 0.1.
    if (placementMs > 0) state.counters["placementPerWmctrl"] = placementMs / ms;
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(placeWithWmctrlLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

// Minimise all 20, then restore all 20, each a project batch; the design floor is one 80 ms settle per
// window and operation, one window after another.
void minimizeAndRestoreBatch(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    const auto before = rig->x().roundTrips();
    int failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // run() returns only when the batch has finished or timed out, so the restore starts after
        // the minimise and each full iteration ends by bringing the windows back for the next one.
        const auto minimized = rig->run(rig->visibility().performBatch(WindowVisibilityOperation::minimize,
                                                                       rig->windows(), false, nullptr));
        const auto restored = rig->run(rig->visibility().performBatch(WindowVisibilityOperation::restore,
                                                                      rig->windows(), true, nullptr));
        if (!minimized || !restored) {
            // SkipWithError does not leave a range-based loop by itself, so the break is needed.
            state.SkipWithError("a batch did not finish");
            break;
        }
        failed += minimized->failureCount() + restored->failureCount();
    }
    // 2 operations * 20 windows * 0.08 s * 1000 = 3200 ms. A round of 320 ms would therefore
    // report perFloor as 0.1.
    const double floorMs = 2 * kWindows * kSettleSeconds * 1000;
    visibilityMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    state.counters["roundTrips"] = benchmark::Counter(static_cast<double>(rig->x().roundTrips() - before),
                                                      benchmark::Counter::kAvgIterations);
    state.counters["failed"] = benchmark::Counter(failed, benchmark::Counter::kAvgIterations);
    state.counters["floorMs"] = floorMs;
    state.counters["perFloor"] = visibilityMs / floorMs;
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(minimizeAndRestoreBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The shell's way: xdotool minimises each window, wmctrl brings each back; nothing verifies either.
void minimizeAndRestoreShellLoop(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb, openbox and xterm installed?)");
    std::string ids;
    for (const auto id : rig->ids()) ids += std::to_string(id) + ' ';
    // Built once, as the IDs do not change. $ids is left unquoted in the loops so that the shell
    // splits it into single IDs. All windows are minimised before the first is brought back, in
    // the same order as the batch.
    const std::string script = "ids='" + ids +
                               "'; for w in $ids; do xdotool windowminimize $w; done; "
                               "for w in $ids; do wmctrl -i -a $w; done";
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A shell loop ends with the status of its last command, so the script's status is that of
        // the final wmctrl.
        if (!bench::runShell(script)) {
            state.SkipWithError("the shell loop failed");
            break;
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
        static_cast<double>(state.iterations());
    if (visibilityMs > 0) state.counters["batchPerShell"] = visibilityMs / ms;
    // The same 3200 ms floor as the batch uses, so the two perFloor figures can be compared
    // directly.
    state.counters["perFloor"] = ms / (2 * kWindows * kSettleSeconds * 1000);
    state.SetItemsProcessed(state.iterations() * kWindows);
}
BENCHMARK(minimizeAndRestoreShellLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane
