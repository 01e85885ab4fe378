/*
 * Measures batches of frame requests sent through the window control service to a simulated
 * desktop. A fixture creates the applications and windows with one request for each window. For a
 * batch, a worker thread applies the requests while the calling thread advances the virtual clock
 * and runs the main executor, so neither side can finish a waiting batch alone. The benchmark
 * switches the targets between batches and reports desktop calls and time per frame.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "async/VirtualThreadSleeper.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimUuidGenerator.h"
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"
#include "windows/WindowControlService.h"

// Coordinated placement on the simulated desktop, CPU only: the settle waits and the paced motion pass in
// virtual time, so what is measured is the work of the placement itself.
namespace quorvane {
namespace {

constexpr int kProcesses = 5;
constexpr int kWindowsPerProcess = 4;

struct Placement {
    Placement() {
        for (int process = 0; process < kProcesses; ++process) {
            auto application = desktop.addApplication({.name = "App " + std::to_string(process)});
            for (int n = 0; n < kWindowsPerProcess; ++n) {
                const int index = process * kWindowsPerProcess + n;
                application.addWindow({.frame = Rect(20.0 * index, 10.0 * index, 400, 300)});
                WindowFrameRequest request;
                request.window.id = {application.pid(), application.window(n).hash()};
                request.window.accessibilityElement = {application.window(n)};
                request.window.processIdentifier = application.pid();
                request.window.applicationName = "App";
                requests.push_back(request);
            }
        }
    }

    // Targets alternate between two layouts so that every batch moves every window.
    void setTargets(bool flip) {
        // Five columns of 380 by 260 cells: request 7 is in column 2, row 1, so its frame is (760,
        // 260, 370, 250), or (767, 265, 360, 240) when flipped. Both position and size change, and
        // neighbours do not overlap in either layout.
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const double column = static_cast<double>(i % 5) * 380;
            const double row = static_cast<double>(i / 5) * 260;
            requests[i].frame = {column + (flip ? 7 : 0), row + (flip ? 5 : 0), flip ? 360.0 : 370.0,
                                 flip ? 240.0 : 250.0};
        }
    }

    // Runs the batch on a worker and moves virtual time whenever every part of it sleeps.
    std::vector<WindowControlResult> place(bool animated, int hz) {
        std::optional<std::vector<WindowControlResult>> results;
        // Registered before the thread starts. Otherwise the loop below could see no work and end
        // at once, and the join would then wait for a worker whose sleep nobody ends.
        sleeper.enterWork();
        std::thread worker([&] {
            results = service.applyFrames(requests, animated, hz, false, [] { return true; });
            // Comes after the results are stored, since the loop below ends once the count is
            // zero.
            sleeper.leaveWork();
        });
        while (sleeper.workCount() > 0) {
            sleeper.waitUntilQuiet();
            // Time moves only when all registered work sleeps; with one part still running, a jump
            // could pass deadlines it has yet to set. The count is read again because the worker
            // may have finished during the wait.
            if (sleeper.workCount() > 0 && sleeper.sleepingCount() >= sleeper.workCount()) {
                if (const auto next = clock.nextDeadline()) clock.advanceTo(*next);
            }
            main.runUntilIdle();
        }
        worker.join();
        // Runs what the worker queued last, so that it does not spill into the next batch.
        main.runUntilIdle();
        return std::move(*results);
    }

    // The order matters: the desktop and sleeper are built from the executor and clock above them,
    // and the service from the members above it.
    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
    VirtualThreadSleeper sleeper{clock};
    WindowControlService service{AXEnhancedUserInterfaceLeaseCoordinator::create(desktop.accessibility()),
                                 {&desktop.accessibility(), &clock, &sleeper, &uuids}};
    std::vector<WindowFrameRequest> requests;
};

void placeBatch(benchmark::State& state, bool animated, int hz) {
    Placement placement;
    bool flip = false;
    std::size_t calls = 0;
    std::size_t batches = 0;
    for (auto _ : state) {
        placement.setTargets(flip = !flip);
        placement.desktop.clearCallLog();
        const auto results = placement.place(animated, hz);
        benchmark::DoNotOptimize(results.data());
        calls += placement.desktop.callLog().size();
        ++batches;
    }
    // Worked out here, not read from the service: 60 Hz gives 16.8, rounded up to 17 frames, and
    // 120 Hz gives 33.6, so 34. A direct batch counts as one.
    const double frames = animated ? std::ceil(std::clamp(hz, 30, 120) * 0.28) : 1;
    state.counters["calls_per_batch"] = static_cast<double>(calls) / static_cast<double>(batches);
    state.counters["frames_per_batch"] = frames;
    // The inverted rate is elapsed time divided by iterations times frames: a 3.4 ms batch of 17
    // frames shows 0.2 ms.
    state.counters["time_per_frame"] = benchmark::Counter(
        frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Real time, because the placement runs on the worker and the calling thread's CPU time would
// leave it out.
BENCHMARK_CAPTURE(placeBatch, direct, false, 60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(placeBatch, animated_60Hz, true, 60)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(placeBatch, animated_120Hz, true, 120)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorvane
