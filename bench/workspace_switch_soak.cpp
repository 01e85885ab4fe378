#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSizes.h"
#include "ProcessUsage.h"
#include "app/AppPlatform.h"
#include "app/AppRuntimeController.h"
#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "async/VirtualThreadSleeper.h"
#include "display/DisplayFixtures.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimDisplays.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimReduceMotion.h"
#include "platform/sim/SimScreenCaptureAccess.h"
#include "platform/sim/SimUserDefaults.h"
#include "platform/sim/SimUuidGenerator.h"
#include "store/ProjectStore.h"
#include "support/AnnouncedPool.h"

// A long day of project switches with windows opening and closing, on the whole application as the
// composition root builds it, over the simulated desktop in virtual time with its workspace file in a
// memory file system. Each switch goes to the other project, opens a terminal there (one process per
// window, routed to the active project) and closes the oldest one, so the desktop itself stays the same
// size; an editor that runs all day may open and close a document window too. Reported: the heap in use and
// the resident memory gained per switch after a warm-up.
namespace quorvane {
namespace {

using namespace std::chrono_literals;

const ProjectID school{"school"};
const ProjectID development{"development"};

struct SoakDesk {
    SoakDesk() {
        clock.setWallNow(WallTime{800'000'000});
        char folderTemplate[] = "/dev/shm/switch-soak.XXXXXX";
        folder = ::mkdtemp(folderTemplate);
        displays.setDisplays({testing::simDisplay(1, Rect(0, 0, 1920, 1080), 1)});
        platform = std::make_unique<AppPlatform>(AppPlatform{main,
                                                             clock,
                                                             clock,
                                                             pool,
                                                             sleeper,
                                                             uuids,
                                                             desktop.accessibility(),
                                                             desktop.trust(),
                                                             desktop.applications(),
                                                             desktop.processes(),
                                                             displays.screenListing(),
                                                             displays,
                                                             displays,
                                                             displays,
                                                             hotKeys,
                                                             defaults,
                                                             reduceMotion,
                                                             screenCapture,
                                                             folder / "workspace-v1.json",
                                                             desktop.processes().ownPid(),
                                                             [](const std::string& reason) {
                                                                 std::fprintf(stderr, "%s\n", reason.c_str());
                                                                 std::abort();
                                                             },
                                                             nullptr});
        runtime = AppRuntimeController::live(*platform);
        runtime->start();
        for (int step = 0; step < 6000 && runtime->readiness().get() != AppRuntimeReadiness::ready(); ++step)
            advance(10ms);
        runtime->projectStore().setAutomaticRoutingEnabled(true);
        // Three terminals and two documents of the editor in each of the default projects School and
        // Development to begin with.
        editor =
            desktop.addApplication({.identifier = std::string("org.example.editor"), .name = "Editor"}).pid();
        for (int n = 0; n < 6; ++n) {
            if (n % 3 == 0) switchTo(n == 0 ? school : development);
            openTerminal();
            if (n % 3 != 2) openDocument();
        }
    }
    ~SoakDesk() {
        bool stopped = false;
        spawn(main, stop(runtime, stopped));
        for (int step = 0; step < 6000 && !stopped; ++step) advance(10ms);
        runtime.reset();
        std::filesystem::remove_all(folder);
    }
    static Task<void> stop(std::shared_ptr<AppRuntimeController> runtime, bool& stopped) {
        co_await runtime->stop();
        stopped = true;
    }

    void settle() {
        for (int round = 0; round < 1000; ++round) {
            main.runUntilIdle();
            sleeper.waitUntilQuiet();
            main.runUntilIdle();
            if (main.pendingCount() > 0) continue;
            const std::size_t work = sleeper.workCount();
            if (work == 0 || sleeper.sleepingCount() == work) return;
        }
    }
    // Moves virtual time by `span`, from one timer to the next, settling after each.
    void advance(Duration span) {
        const ContinuousInstant end = clock.continuousNow() + span;
        settle();
        for (;;) {
            const auto next = clock.nextDeadline();
            if (!next || *next > end) break;
            clock.advanceTo(*next);
            settle();
        }
        clock.advanceTo(end);
        settle();
    }

    void openTerminal() {
        auto terminal =
            desktop.addApplication({.identifier = std::string("org.example.terminal"), .name = "Terminal"});
        terminal.addWindow({.title = "me@host: ~/" + std::to_string(opened),
                            .frame = Rect(100 + 20 * (opened % 20), 100 + 15 * (opened % 20), 800, 500)});
        terminals.push_back(terminal.pid());
        ++opened;
        advance(1s);
    }
    void closeOldestTerminal() {
        desktop.terminateApplication(terminals.front());
        terminals.pop_front();
        advance(2s);
    }
    void openDocument() {
        documents.push_back(desktop.addWindow(
            editor, {.title = "Document " + std::to_string(opened),
                     .frame = Rect(300 + 20 * (opened % 20), 80 + 15 * (opened % 20), 900, 700)}));
        ++opened;
        advance(1s);
    }
    void closeOldestDocument() {
        desktop.destroyWindow(documents.front());
        documents.pop_front();
        advance(1s);
    }
    void switchTo(const ProjectID& project) {
        runtime->switchProject(project);
        advance(2s);
    }
    // One switch of the day: to the other project, a terminal (and a document) opened there, the user's
    // focus on the new terminal, and the oldest terminal (and document) closed. The editor keeps running,
    // so the records of its closed documents stay in the workspace, as they are meant to.
    void step() {
        switchTo(runtime->projectStore().activeProjectID().get() == school ? development : school);
        openTerminal();
        if (withDocuments) openDocument();
        desktop.focusWindow(desktop.windowsOf(terminals.back()).front());
        closeOldestTerminal();
        if (withDocuments) closeOldestDocument();
        desktop.clearCallLog();
    }

    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
    VirtualThreadSleeper sleeper{clock};
    testing::AnnouncedPool pool{sleeper};
    SimDisplays displays{main};
    SimHotKeys hotKeys{main};
    SimUserDefaults defaults;
    SimReduceMotion reduceMotion;
    SimScreenCaptureAccess screenCapture;
    std::filesystem::path folder;
    std::unique_ptr<AppPlatform> platform;
    std::shared_ptr<AppRuntimeController> runtime;
    std::deque<std::int32_t> terminals;
    std::int32_t editor = 0;
    std::deque<AccessibilityElement> documents;
    int opened = 0;
    bool withDocuments = false;
};

// Arguments: whether the editor's documents open and close too, the warm-up switches, then the measured
// ones. The simulated desktop keeps every window it made (about 0.4 KiB each, two a switch), so that much of
// the growth is the simulation's own.
void switchesWithWindowsOpeningAndClosing(benchmark::State& state) {
    const bool documents = state.range(0) != 0;
    const auto warmUp = static_cast<int>(state.range(1));
    const auto switches = static_cast<int>(state.range(2));
    for (auto _ : state) {
        SoakDesk desk;
        desk.withDocuments = documents;
        for (int n = 0; n < warmUp; ++n) desk.step();
        ::malloc_trim(0);
        const double heapBefore = static_cast<double>(mallinfo2().uordblks);
        const double residentBefore = bench::processUsage(::getpid())->residentKiB;
        for (int n = 0; n < switches; ++n) desk.step();
        ::malloc_trim(0);
        const double heapAfter = static_cast<double>(mallinfo2().uordblks);
        const double residentAfter = bench::processUsage(::getpid())->residentKiB;
        state.counters["heap_before_kB"] = heapBefore / 1024;
        state.counters["heap_bytes_per_switch"] = (heapAfter - heapBefore) / switches;
        state.counters["rss_bytes_per_switch"] = (residentAfter - residentBefore) * 1024 / switches;
        state.counters["records"] =
            static_cast<double>(desk.runtime->projectStore().recordsByID().get().size());
        state.counters["workspace_file_kB"] =
            static_cast<double>(std::filesystem::file_size(desk.folder / "workspace-v1.json")) / 1024;
    }
}
// Terminals alone, then with the editor's documents, after a short warm-up; with QV_BENCH_LARGE set also a
// long day of terminals (past the hundred switches that fill the kept histories) and 300 switches with
// documents.
void soakSizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->ArgNames({"documents", "warmUp", "switches"});
    benchmark->Args({0, 10, 20});
    benchmark->Args({1, 5, 10});
    if (bench::largeSizesWanted()) {
        benchmark->Args({0, 200, 3000});
        benchmark->Args({1, 20, 300});
    }
}
BENCHMARK(switchesWithWindowsOpeningAndClosing)
    ->Apply(soakSizes)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace quorvane
