#include <benchmark/benchmark.h>
#include <malloc.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "SimWorkspaceBench.h"

// Whole project switches on the simulated desktop: settle and verification waits pass in virtual time, so
// what is measured is the work of the switch itself. Nothing is saved to disk.
namespace quorvane {
namespace {

const ProjectID school{"school"};
const ProjectID development{"development"};

struct SwitchBench : bench::SimWorkspaceDesk {
    explicit SwitchBench(int windowsPerProject) {
        for (const ProjectID& project : {school, development}) {
            for (int n = 0; n < windowsPerProject; ++n) {
                auto application = desktop.addApplication(
                    {.identifier = "org.example." + project.rawValue + std::to_string(n), .name = "App"});
                application.addWindow({.title = project.rawValue + std::to_string(n)});
            }
        }
        run(rig.recover());
        for (const WindowDescriptor& window : run(rig.discovery->refreshWindows())) {
            const bool isSchool = window.title && window.title->starts_with(school.rawValue);
            rig.store.assignWindow(window, isSchool ? school : development, AssignmentOrigin::manual(),
                                   std::nullopt, {});
        }
    }

    void switchTo(const ProjectID& project) {
        run(rig.controller->switchProject(project, std::nullopt, std::make_shared<GeometryWriteLease>()));
    }
};

// One switch between two projects of ten windows each: CPU time of the whole process per switch and the
// accessibility calls it makes.
void switchTenAndTen(benchmark::State& state) {
    SwitchBench bench(10);
    bool toDevelopment = true;
    std::size_t calls = 0;
    std::size_t switches = 0;
    for (auto _ : state) {
        bench.desktop.clearCallLog();
        bench.switchTo(toDevelopment ? development : school);
        toDevelopment = !toDevelopment;
        calls += bench.desktop.callLog().size();
        ++switches;
    }
    state.counters["ax_calls_per_switch"] = static_cast<double>(calls) / static_cast<double>(switches);
    state.counters["failures_last_switch"] =
        bench.rig.controller->state().results.get().back().windowFailureCount();
}
BENCHMARK(switchTenAndTen)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Ten thousand alternating switches: the heap in use after them against the heap after a warm-up that
// filled the kept results.
void alternatingSwitchesKeepAFlatHeap(benchmark::State& state) {
    constexpr int warmUp = 200;
    constexpr int switches = 10'000;
    for (auto _ : state) {
        SwitchBench bench(2);
        auto alternate = [&](int count) {
            for (int n = 0; n < count; ++n) {
                bench.switchTo(n % 2 == 0 ? development : school);
                bench.desktop.clearCallLog();
            }
        };
        alternate(warmUp);
        const std::size_t before = mallinfo2().uordblks;
        alternate(switches);
        const std::size_t after = mallinfo2().uordblks;
        state.counters["heap_before_kB"] = static_cast<double>(before) / 1024;
        state.counters["heap_growth_kB"] = (static_cast<double>(after) - static_cast<double>(before)) / 1024;
        state.counters["results_kept"] =
            static_cast<double>(bench.rig.controller->state().results.get().size());
    }
}
BENCHMARK(alternatingSwitchesKeepAFlatHeap)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
}  // namespace quorvane
