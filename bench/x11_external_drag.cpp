// Raw pointer motion on a private X session while a window of another application is dragged, away from
// every top-centre zone: the real desktop-wide input (XInput raw events read on a thread of their own,
// coalesced, the pointer queried once per batch) feeding the tray presenter over the simulated
// application, whose press found a window to follow. One xdotool process plays 1,000 relative moves with
// the left button down; the figures are the CPU this process spent per 1,000 raw motion events (all its
// threads, less the main loop's waiting between jobs) and on the main thread's handling alone, how many
// batches reached the presenter, and the raw events handled per second beside the rate xdotool produced them
// at. Beside it, the rate of a shell loop that runs `xdotool mousemove_relative` once per move.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ExternalDragBenchDesk.h"
#include "XBenchChild.h"
#include "async/SystemClock.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/x11/SystemGlobalInput.h"
#include "platform/x11/X11Desktop.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kMoves = 1000;
constexpr int kLoopMoves = 20;
// Where the drag starts on the rig's screen: on the simulated window's title bar, below every zone.
constexpr int kStartX = 300;
constexpr int kStartY = 110;

double cpuSeconds(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One xdotool process that moves the pointer right by one pixel `count / 2` times and back as often,
// ending where it started.
std::vector<std::string> chainedMoves(int count) {
    std::vector<std::string> arguments{"xdotool"};
    for (int n = 0; n < count; ++n) {
        arguments.insert(arguments.end(), {"mousemove_relative", "--", n < count / 2 ? "1" : "-1", "0"});
    }
    return arguments;
}

// The X connections and the presenter, built once; none when the session has no XInput 2.2.
class Rig {
public:
    static Rig* get() {
        static std::unique_ptr<Rig> rig = start();
        return rig.get();
    }
    Rig() = default;
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;
    ~Rig() {
        if (pressed_) bench::runProgram({"xdotool", "mouseup", "1"});
        // The input's reader posts to the presenter's executor: it stops first.
        subscription_.cancel();
        input_.reset();
        desk_.reset();
        x_.reset();
    }

    bench::ExternalDragDesk& desk() { return *desk_; }
    int handled() const { return handled_; }
    std::optional<Point> lastLocation() const { return last_; }
    void resetCounts() {
        handled_ = 0;
        last_.reset();
    }

    // Runs the main executor's jobs until `done` holds or `timeout` passes; the main thread's CPU spent
    // in jobs is added to `handlingCpu`.
    template <class Done>
    bool pumpUntil(Done done, std::chrono::milliseconds timeout, double& handlingCpu) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            if (main().runUntilIdle() > 0) handlingCpu += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
            if (done()) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(500us);
        }
    }

private:
    ManualExecutor& main() { return desk_->desk().main; }

    static std::unique_ptr<Rig> start() {
        auto rig = std::make_unique<Rig>();
        return rig->connect() ? std::move(rig) : nullptr;
    }

    bool connect() {
        x_ = std::make_unique<XSide>();
        auto desktop = X11Desktop::connect(x_->main, x_->pool, x_->clock, x_->processes, X11DesktopOptions{});
        if (!desktop) return false;
        x_->desktop = std::move(desktop).value();
        desk_ = std::make_unique<bench::ExternalDragDesk>(1, x_->desktop->pointer());
        input_ = SystemGlobalInput::connect(desk_->desk().main, std::nullopt, x_->desktop->pointer(),
                                            static_cast<std::int32_t>(::getpid()), 2000ms);
        if (!input_) return false;
        desk_->follow(*input_);
        subscription_ =
            input_->monitorInput(GlobalInputMask::leftDragged, [this](const GlobalInputEvent& event) {
                ++handled_;
                last_ = event.location;
            });
        // The press on the simulated window's title bar; the presenter then follows one candidate.
        double ignored = 0;
        if (!bench::runProgram({"xdotool", "mousemove", std::to_string(kStartX), std::to_string(kStartY)}) ||
            !bench::runProgram({"xdotool", "mousedown", "1"}))
            return false;
        pressed_ = true;
        return pumpUntil([this] { return desk_->presenter().dragCandidates().size() == 1; }, 5s, ignored);
    }

    struct XSide {
        ManualExecutor main;
        ThreadBackgroundPool pool{1};
        SystemProcessInformation processes;
        SystemClock clock;
        std::unique_ptr<X11Desktop> desktop;
    };

    std::unique_ptr<XSide> x_;
    std::unique_ptr<SystemGlobalInput> input_;
    std::unique_ptr<bench::ExternalDragDesk> desk_;
    EventSubscription subscription_;
    bool pressed_ = false;
    int handled_ = 0;
    std::optional<Point> last_;
};

void BM_RawMotionOutsideZones(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session with XInput 2.2 started");
    const auto moves = chainedMoves(kMoves);
    double processCpu = 0;
    double handlingCpu = 0;
    double producing = 0;
    double handling = 0;
    double batches = 0;
    for (auto _ : state) {
        rig->resetCounts();
        const double cpuBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double mainBefore = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double handlingBefore = handlingCpu;
        const auto start = Clock::now();
        const auto xdotool = bench::spawnChild(moves, false);
        if (!xdotool) return state.SkipWithError("xdotool did not start");
        int status = 0;
        std::optional<Clock::time_point> produced;
        // Until xdotool has ended and the last batch, back at the start, reached the presenter.
        const bool done = rig->pumpUntil(
            [&] {
                if (!produced && ::waitpid(xdotool->pid, &status, WNOHANG) == xdotool->pid)
                    produced = Clock::now();
                return produced && rig->lastLocation() == Point(kStartX, kStartY);
            },
            10s, handlingCpu);
        const auto end = Clock::now();
        // The main thread's waiting between jobs is the benchmark's, not the input's.
        const double waiting =
            cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainBefore - (handlingCpu - handlingBefore);
        processCpu += cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuBefore - waiting;
        if (!produced) ::waitpid(xdotool->pid, &status, 0);
        if (!done) return state.SkipWithError("the last move never arrived");
        if (rig->desk().presenter().hoverScreen()) return state.SkipWithError("a move reached the zone");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        producing += std::chrono::duration<double>(*produced - start).count();
        handling += std::chrono::duration<double>(end - start).count();
        batches += rig->handled();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_1000"] = processCpu * 1000 / iterations * 1000 / kMoves;
    state.counters["handler_ms_per_1000"] = handlingCpu * 1000 / iterations * 1000 / kMoves;
    state.counters["batches_per_1000"] = batches / iterations * 1000 / kMoves;
    state.counters["produced_per_s"] = kMoves * iterations / producing;
    state.counters["handled_per_s"] = kMoves * iterations / handling;
}
BENCHMARK(BM_RawMotionOutsideZones)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The rate a shell loop of xdotool processes moves the pointer at (with the button still down).
void BM_XdotoolMousemoveLoop(benchmark::State& state) {
    if (Rig::get() == nullptr) return state.SkipWithError("no X session with XInput 2.2 started");
    const std::string loop =
        "for i in $(seq " + std::to_string(kLoopMoves / 2) +
        "); do xdotool mousemove_relative -- 1 0; xdotool mousemove_relative -- -1 0; done";
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!bench::runShell(loop)) return state.SkipWithError("the xdotool loop failed");
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
        seconds += elapsed;
    }
    state.counters["moves_per_s"] = kLoopMoves * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(BM_XdotoolMousemoveLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
