// The X11 backend on a private X session (scripts/x-session, openbox), beside the same work done by
// xdotool, wmctrl and xprop in a shell loop: reading the full descriptor of 50 windows, and minimising
// then restoring 20 windows as one batch. Reports wall time, the CPU time of this process and of every
// program it ran (the shell tools' included, so the two compare like with like) and, for the backend,
// round trips. A last benchmark lists the windows of every application of a desktop of up to 500
// windows: its cost per window stays flat as the desktop grows.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchTasks.h"
#include "XBenchChild.h"
#include "async/ManualExecutor.h"
#include "async/SystemClock.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/AccessibilityNames.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/x11/X11Desktop.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
namespace attr = ax::attribute;

// Both the number of windows showWindows() creates for this process and the item count per
// iteration of the two descriptor benchmarks.
constexpr int descriptorWindows = 50;
// Must not exceed descriptorWindows: both minimise benchmarks take the first 20 of the rig's 50
// windows without a bounds check.
constexpr int minimizedWindows = 20;
// With the sizes 5, 20 and 50 at the end of the file this gives 50, 200 and 500 listed windows,
// beside the 50 that belong to this process.
constexpr int windowsPerListedApplication = 10;
// Processes that own no window anywhere: the listing benchmark's windows name them.
constexpr std::int32_t firstListedPid = 4'000'000;

// CPU seconds used so far by this process and by every program it ran and waited for.
double cpuSeconds() {
    // Joins the two parts of a timeval: 2 s and 500000 us become 2.5.
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    // The kernel adds a child to RUSAGE_CHILDREN once it has been waited for. The session script
    // is reaped in ~Rig(), so the X server and window manager it runs do not enter the figures.
    rusage self{};
    rusage children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

// Reports the CPU time of the benchmark's iterations, children included, in milliseconds per iteration.
class CpuCounter {
public:
    // Takes the starting point, so construct it after the set-up and directly before the benchmark
    // loop.
    CpuCounter() : start_(cpuSeconds()) {}
    // Call it after the loop. kAvgIterations divides by the iteration count: 0.3 s of CPU over 100
    // iterations is stored as 300 and reported as 3.
    void report(benchmark::State& state) const {
        state.counters["cpuMs"] =
            benchmark::Counter((cpuSeconds() - start_) * 1000.0, benchmark::Counter::kAvgIterations);
    }

private:
    double start_;
};

using bench::Child;
using bench::readLine;
using bench::spawnChild;

// The private session, with windows of this process to work on. Built on first use; stopped at exit
// (closing the script's input makes it stop everything it started).
class Rig {
public:
    // The static is initialised once, and a null result is kept too: after a failed start each
    // later benchmark skips instead of trying again. The benchmarks share this one desktop, so
    // windows added by one are still there for the next.
    static Rig* get() {
        static std::unique_ptr<Rig> rig = start();
        return rig.get();
    }

    // The order matters. The backend goes first, while the executor, pool and clock it was
    // connected with still exist, and what it left queued on main_ is then run. The script's input
    // must be closed before waitpid(), which would otherwise wait for a script that has no reason
    // to end; its output stays open until it has exited.
    ~Rig() {
        desktop_.reset();
        main_.runUntilIdle();
        // Null when start() gave up before showWindows() connected. A connection that xcb reports
        // as failed is not null and still has to be released here.
        if (windows_ != nullptr) xcb_disconnect(windows_);
        ::close(session_.input);
        ::waitpid(session_.pid, nullptr, 0);
        ::close(session_.output);
    }

    // desktop_ is set for any rig that get() returns, because start() hands one out only after
    // showWindows() succeeded.
    X11Desktop& desktop() { return *desktop_; }
    // In the same order as ids(): element i and id i are the same window, so the backend and the
    // shell tools can be given the same batch.
    const std::vector<AccessibilityElement>& elements() const { return elements_; }
    const std::vector<xcb_window_t>& ids() const { return ids_; }

    // Runs main-thread work (notifications) until `done` holds, for at most ten seconds.
    bool runUntil(const std::function<bool()>& done) { return bench::runMainUntil(main_, done, 10s, 100us); }

private:
    // Spawns the session script, waits for its ready line, points the environment at the new
    // display and then fills it with windows. Null if any of these steps fails.
    static std::unique_ptr<Rig> start() {
        auto session = spawnChild({QV_X_SESSION});
        if (!session) return nullptr;
        // The rig owns the session from here on, so each early return below runs ~Rig() and stops
        // the script.
        std::unique_ptr<Rig> rig(new Rig(*session));
        const auto ready = readLine(session->output, 30s);
        if (!ready || !ready->starts_with("ready ")) return nullptr;
        // The line has the form "ready <display> <authority file>": "ready :7 /tmp/auth" leaves
        // ":7 /tmp/auth", which is split at its first space into ":7" and "/tmp/auth".
        const std::string rest = ready->substr(6);
        const std::string display = rest.substr(0, rest.find(' '));
        // Set before any connection or thread: the tools and xcb read them.
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("XAUTHORITY", rest.substr(rest.find(' ') + 1).c_str(), 1);
        if (!rig->showWindows()) return nullptr;
        return rig;
    }

    explicit Rig(Child session) : session_(session) {}

    // Creates this process's windows, connects the backend and polls until it lists them, then
    // pairs each window id with its accessibility element.
    bool showWindows() {
        // A null display name makes xcb read DISPLAY, which start() has just set. xcb_connect()
        // does not return null on failure, hence the separate error check.
        windows_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(windows_) != 0) return false;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(windows_)).data;
        // The 0 is only_if_exists: an atom the server does not know yet is created. Each call
        // waits for its reply, which is why the atoms are looked up once and kept for
        // createWindow().
        const auto intern = [&](const char* name) {
            auto* reply = xcb_intern_atom_reply(
                windows_, xcb_intern_atom(windows_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                nullptr);
            const xcb_atom_t atom = reply->atom;
            std::free(reply);
            return atom;
        };
        // Kept in members because createWindow() is used again later, when
        // showListedApplications() adds windows.
        root_ = screen->root;
        visual_ = screen->root_visual;
        background_ = screen->white_pixel;
        pidAtom_ = intern("_NET_WM_PID");
        typeAtom_ = intern("_NET_WM_WINDOW_TYPE");
        normal_ = intern("_NET_WM_WINDOW_TYPE_NORMAL");
        // Carrying this process's pid, the windows are listed under application(getpid()), the
        // element read in the loop below.
        for (int i = 0; i < descriptorWindows; ++i) ids_.push_back(createWindow(i, ::getpid()));
        // xcb buffers requests. Without the flush the last windows might not reach the server, and
        // the loop below would run into its deadline.
        xcb_flush(windows_);

        auto desktop = X11Desktop::connect(main_, pool_, clock_, processes_, X11DesktopOptions{});
        if (!desktop) return false;
        desktop_ = std::move(desktop).value();
        // The window manager takes over new windows in its own time, so the list may be short at
        // first; it is read again every 20 ms for up to 20 s.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto read = desktop_->accessibility().copyAttribute(
                AccessibilityElement::application(::getpid()), attr::windows);
            // The list is null when the read gave no element list; that counts as not ready yet,
            // like a list of another length.
            if (const auto* list = read.get<AccessibilityElementList>();
                list != nullptr && list->size() == ids_.size()) {
                // The backend's list may be in another order. Looping over ids_ on the outside
                // puts elements_ in creation order, which the minimise benchmarks rely on.
                for (const xcb_window_t id : ids_) {
                    for (const auto& element : *list) {
                        if (desktop_->accessibility().windowNumber(element).windowNumber == id)
                            elements_.push_back(element);
                    }
                }
                // False if some id found no element, for example 49 matches for 50 windows.
                return elements_.size() == ids_.size();
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

public:
    // Windows of `applications` processes that do not exist, each with windowsPerListedApplication
    // windows, added to the desktop; true once the backend lists them all.
    bool showListedApplications(int applications) {
        // Adds just the applications still missing: going from 5 to 20 creates numbers 5 to 19.
        // Window 3 of application 7 gets index 73 and pid firstListedPid + 7.
        for (int a = listedApplications_; a < applications; ++a) {
            for (int w = 0; w < windowsPerListedApplication; ++w)
                createWindow(a * windowsPerListedApplication + w, firstListedPid + a);
        }
        xcb_flush(windows_);
        // Windows are never removed, so a smaller request must not lower the count; a later larger
        // one would then create the same applications twice.
        listedApplications_ = std::max(listedApplications_, applications);
        // Polls the last application alone, whose windows are created last. The benchmark checks
        // the total over all the applications itself.
        const auto last = AccessibilityElement::application(firstListedPid + applications - 1);
        return runUntil([&] {
            const auto read = desktop_->accessibility().copyAttribute(last, attr::windows);
            const auto* list = read.get<AccessibilityElementList>();
            return list != nullptr && list->size() == windowsPerListedApplication;
        });
    }

private:
    // Only queues requests; the caller flushes once after its whole batch.
    xcb_window_t createWindow(int index, std::int32_t pid) {
        const xcb_window_t id = xcb_generate_id(windows_);
        const std::uint32_t background[] = {background_};
        // Positions repeat after 50 windows: index 53 is placed at x 60, y 30, and the largest
        // offsets are 980 and 490.
        xcb_create_window(windows_, XCB_COPY_FROM_PARENT, id, root_,
                          static_cast<std::int16_t>(20 * (index % 50)),
                          static_cast<std::int16_t>(10 * (index % 50)), 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_, XCB_CW_BACK_PIXEL, background);
        const std::string title = "Window " + std::to_string(index);
        // WM_CLASS holds two strings, instance then class, each ended by a null byte. The nulls
        // are appended as characters because a literal would stop at the first one; size() counts
        // them, giving 12 bytes here.
        const std::string windowClass = std::string("bench") + '\0' + "Bench" + '\0';
        const auto owner = static_cast<std::uint32_t>(pid);
        xcb_change_property(windows_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(title.size()), title.data());
        xcb_change_property(windows_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(windowClass.size()), windowClass.data());
        xcb_change_property(windows_, XCB_PROP_MODE_REPLACE, id, pidAtom_, XCB_ATOM_CARDINAL, 32, 1, &owner);
        xcb_change_property(windows_, XCB_PROP_MODE_REPLACE, id, typeAtom_, XCB_ATOM_ATOM, 32, 1, &normal_);
        // Mapped last, so that the title, class, pid and type are already in place when the window
        // manager first looks at the window.
        xcb_map_window(windows_, id);
        return id;
    }

    Child session_;
    ManualExecutor main_;
    ThreadBackgroundPool pool_{1};
    SystemProcessInformation processes_;
    SystemClock clock_;
    xcb_connection_t* windows_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_visualid_t visual_ = 0;
    std::uint32_t background_ = 0;
    xcb_atom_t pidAtom_ = XCB_NONE;
    xcb_atom_t typeAtom_ = XCB_NONE;
    xcb_atom_t normal_ = XCB_NONE;
    // How many applications showListedApplications() has created so far; the next call starts from
    // this number.
    int listedApplications_ = 0;
    std::vector<xcb_window_t> ids_;
    std::vector<AccessibilityElement> elements_;
    std::unique_ptr<X11Desktop> desktop_;
};

// Runs a bash loop over the window ids ($ids) and waits for it.
bool shellLoop(const std::string& script, const std::vector<xcb_window_t>& ids) {
    // Builds "11 12 13 ". The scripts use $ids unquoted, so that the shell splits it at the spaces
    // into one id per turn.
    std::string list;
    for (const xcb_window_t id : ids) list += std::to_string(id) + ' ';
    return bench::runShell("ids='" + list + "'; " + script);
}

void readDescriptorsBackend(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb and openbox installed?)");
    auto& ax = rig->desktop().accessibility();
    // Ten attributes go into one copyAttributes() call per window; whether it can be moved and
    // resized, its number and its pid are asked separately.
    const std::vector<std::string_view> attributes{
        attr::title,    attr::identifier, attr::document,  attr::role,    attr::subrole,
        attr::position, attr::size,       attr::minimized, attr::focused, attr::fullScreen};
    // roundTrips() is a running total over the life of the connection, so the benchmark reports
    // the difference.
    const auto before = rig->desktop().roundTrips();
    const CpuCounter cpu;
    for (auto _ : state) {
        for (const auto& window : rig->elements()) {
            benchmark::DoNotOptimize(ax.copyAttributes(window, attributes));
            benchmark::DoNotOptimize(ax.isAttributeSettable(window, attr::position));
            benchmark::DoNotOptimize(ax.isAttributeSettable(window, attr::size));
            benchmark::DoNotOptimize(ax.windowNumber(window));
            benchmark::DoNotOptimize(ax.pid(window));
        }
    }
    cpu.report(state);
    state.counters["roundTrips"] = benchmark::Counter(
        static_cast<double>(rig->desktop().roundTrips() - before), benchmark::Counter::kAvgIterations);
    // Items are windows, as in the shell version, so the two rates can be compared directly.
    state.SetItemsProcessed(state.iterations() * descriptorWindows);
}
// Much of the time may go to waiting for the X server, which this thread's CPU time would miss;
// wall time therefore decides the iteration count and the rates.
BENCHMARK(readDescriptorsBackend)->Unit(benchmark::kMillisecond)->UseRealTime();

void readDescriptorsShellTools(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb and openbox installed?)");
    // The active window is a property of the root window, so it is read once after the loop and
    // not once per window.
    const std::string script =
        "for w in $ids; do xdotool getwindowname $w getwindowgeometry $w getwindowpid $w; "
        "xprop -id $w _NET_WM_STATE _NET_WM_WINDOW_TYPE WM_TRANSIENT_FOR WM_WINDOW_ROLE "
        "_NET_WM_ALLOWED_ACTIONS "
        "WM_NORMAL_HINTS _NET_FRAME_EXTENTS; done; xprop -root _NET_ACTIVE_WINDOW";
    const CpuCounter cpu;
    for (auto _ : state) {
        if (!shellLoop(script, rig->ids())) {
            // SkipWithError() does not leave a range-based benchmark loop by itself, so the break
            // is needed.
            state.SkipWithError("the shell loop failed");
            break;
        }
    }
    cpu.report(state);
    state.SetItemsProcessed(state.iterations() * descriptorWindows);
}
BENCHMARK(readDescriptorsShellTools)->Unit(benchmark::kMillisecond)->UseRealTime();

// The batch counts as done when the window manager has announced every window's change.
void minimizeAndRestoreBackend(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb and openbox installed?)");
    auto& ax = rig->desktop().accessibility();
    // Raised by the observer's callback, which holds them by reference. They are declared before
    // the observer so that they outlive it.
    int minimized = 0;
    int restored = 0;
    auto created = ax.createObserver(::getpid(), [&](const AccessibilityElement&, std::string_view name) {
        if (name == ax::notification::windowMiniaturized) ++minimized;
        if (name == ax::notification::windowDeminiaturized) ++restored;
    });
    // Registering on the application element covers its windows, so one registration per
    // notification name serves the whole batch.
    const auto application = AccessibilityElement::application(::getpid());
    if (created.error != AXError::success ||
        created.observer->addNotification(application, ax::notification::windowMiniaturized) !=
            AXError::success ||
        created.observer->addNotification(application, ax::notification::windowDeminiaturized) !=
            AXError::success) {
        return state.SkipWithError("cannot observe the windows");
    }
    // Taken after the observer is set up, so that its registrations do not count as part of the
    // batch.
    const auto before = rig->desktop().roundTrips();
    const CpuCounter cpu;
    for (auto _ : state) {
        // The waits below compare with exactly 20, so each iteration has to start from zero.
        minimized = restored = 0;
        for (int i = 0; i < minimizedWindows; ++i) ax.setAttribute(rig->elements()[i], attr::minimized, true);
        // The result is kept and not acted on at once: the restore below is sent even after a
        // timeout, so that the windows are not left minimised for later benchmarks.
        const bool hidden = rig->runUntil([&] { return minimized == minimizedWindows; });
        for (int i = 0; i < minimizedWindows; ++i)
            ax.setAttribute(rig->elements()[i], attr::minimized, false);
        // If the first wait failed, the second is skipped, which saves up to another ten seconds.
        if (!hidden || !rig->runUntil([&] { return restored == minimizedWindows; })) {
            state.SkipWithError("the windows did not minimise and come back");
            break;
        }
    }
    cpu.report(state);
    state.counters["roundTrips"] = benchmark::Counter(
        static_cast<double>(rig->desktop().roundTrips() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * minimizedWindows);
}
BENCHMARK(minimizeAndRestoreBackend)->Unit(benchmark::kMillisecond)->UseRealTime();

void minimizeAndRestoreShellTools(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb and openbox installed?)");
    // The same 20 windows the backend version uses, since elements() follows the order of ids().
    const std::vector<xcb_window_t> batch(rig->ids().begin(), rig->ids().begin() + minimizedWindows);
    // xdotool waits for each window through --sync, while wmctrl returns without waiting. The
    // third loop therefore polls WM_STATE until it reads Normal, giving up after 1000 tries per
    // window so that the script always ends.
    const std::string script =
        "for w in $ids; do xdotool windowminimize --sync $w; done; "
        "for w in $ids; do wmctrl -i -a $w; done; "
        "for w in $ids; do n=0; until xprop -id $w WM_STATE | grep -q Normal || [ $n -ge 1000 ]; do "
        "n=$((n+1)); "
        "done; done";
    const CpuCounter cpu;
    for (auto _ : state) {
        if (!shellLoop(script, batch)) {
            state.SkipWithError("the shell loop failed");
            break;
        }
    }
    cpu.report(state);
    state.SetItemsProcessed(state.iterations() * minimizedWindows);
}
BENCHMARK(minimizeAndRestoreShellTools)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every application's windows, as a window list refresh reads them: one AXWindows read per application.
// Items are windows, so a flat time per item across the sizes is a linear cost.
void listEveryApplicationsWindows(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session (are Xvfb and openbox installed?)");
    const int applications = static_cast<int>(state.range(0));
    // Creating the windows and waiting for them happens before the counters and the timed loop
    // start.
    if (!rig->showListedApplications(applications)) return state.SkipWithError("the windows did not show up");
    auto& ax = rig->desktop().accessibility();
    const auto before = rig->desktop().roundTrips();
    const CpuCounter cpu;
    // Declared outside the loop and reset on each pass, so that afterwards it holds the total of
    // the last pass.
    std::size_t listed = 0;
    for (auto _ : state) {
        listed = 0;
        for (int a = 0; a < applications; ++a) {
            const auto read =
                ax.copyAttribute(AccessibilityElement::application(firstListedPid + a), attr::windows);
            if (const auto* list = read.get<AccessibilityElementList>()) listed += list->size();
        }
    }
    // Fifty applications must give 500 windows. A short listing would do less work and make the
    // time per window look better than it is.
    if (listed != static_cast<std::size_t>(applications * windowsPerListedApplication))
        return state.SkipWithError("not every window was listed");
    cpu.report(state);
    state.counters["roundTrips"] = benchmark::Counter(
        static_cast<double>(rig->desktop().roundTrips() - before), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * applications * windowsPerListedApplication);
}
// The sizes must rise: windows stay on the desktop once added, so running 50 first would leave 500
// listed windows there while 5 is measured.
BENCHMARK(listEveryApplicationsWindows)
    ->Arg(5)
    ->Arg(20)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quorvane
