#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/WindowDescriptor.h"
#include "ui/models/WorkspaceSettingsModel.h"

// The application menus of the rules and layouts page: the identifiers of every managed window, recomputed
// on each redraw. A frame has 16 ms.
namespace quorvane {
namespace {

std::vector<WindowDescriptor> managedWindows(int count) {
    std::vector<WindowDescriptor> windows(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        WindowDescriptor& window = windows[static_cast<std::size_t>(index)];
        window.bundleIdentifier = "org.example.Application" + std::to_string((index * 7919) % 250);
        window.hasPersistentBundleIdentifier = index % 10 != 0;
    }
    return windows;
}

void BM_DiscoveredApplicationIdentifiers(benchmark::State& state) {
    const auto windows = managedWindows(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(discoveredApplicationIdentifiers(windows));
}
BENCHMARK(BM_DiscoveredApplicationIdentifiers)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
