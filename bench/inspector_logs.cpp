// The inspector's control operations log at the controller's bound (500 results of 8 steps each) and at
// half and double that: building its lines after a new result, and the view taking them and painting the
// lines in view. A frame is 16 ms.
#include <benchmark/benchmark.h>

#include <QPixmap>
#include <string>
#include <vector>

#include "OffscreenQtApplication.h"
#include "ui/inspector/InspectorLogView.h"
#include "ui/models/InspectorLogLines.h"

namespace quorvane {
namespace {

std::vector<WindowControlResult> results(std::int64_t count) {
    std::vector<WindowControlResult> out;
    for (std::int64_t i = 0; i < count; ++i) {
        WindowControlResult result;
        result.operation = WindowControlOperation::frameRoundTrip;
        result.applicationName = "XTerm";
        result.bundleIdentifier = "x11.XTerm";
        result.windowTitle = "shell " + std::to_string(i);
        result.windowType = "Standard window";
        result.succeeded = i % 7 != 0;
        result.elapsedMilliseconds = 41.25;
        for (int step = 0; step < 8; ++step)
            result.steps.push_back({{}, "Write frame", 0, "success", 1.5 + step});
        out.push_back(std::move(result));
    }
    return out;
}

void BM_ControlLogLines(benchmark::State& state) {
    const auto kept = results(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(controlLogLines(kept));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ControlLogLines)
    ->RangeMultiplier(2)
    ->Range(250, 1000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_ControlLogViewRefreshAndPaint(benchmark::State& state) {
    bench::offscreenApplication();
    auto kept = results(state.range(0));
    InspectorLogView view(
        InspectorLog::controlOperations, [&kept] { return controlLogLines(kept); }, [] {});
    view.resize(1000, 240);
    std::int64_t serial = 0;
    for (auto _ : state) {
        // One new result, as after a proof.
        kept.back().windowTitle = "shell " + std::to_string(++serial);
        view.refresh();
        benchmark::DoNotOptimize(view.grab());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ControlLogViewRefreshAndPaint)
    ->RangeMultiplier(2)
    ->Range(250, 1000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
