// The layout diagnostics' texts over a full history: 100 passes of 30 windows each (summary, display
// notes, window lines with frames and steps), the work of showing every entry at once. Compare with a
// 16 ms frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "ui/models/LayoutDiagnosticsModel.h"

namespace quorvane {
namespace {

// Built from the loop counters alone, so two runs measure the same texts. The window identifiers
// repeat from pass to pass: only byte 0 is set, from 0 to 29.
std::vector<ProjectLayoutResult> history() {
    std::vector<ProjectLayoutResult> results;
    for (int pass = 0; pass < 100; ++pass) {
        ProjectLayoutResult result;
        result.completedAt = WallTime{800000000.0 + pass};
        result.plan.projectID = ProjectID{"school"};
        result.plan.requestedPreset = LayoutPreset::masterAndStack;
        DisplayLayoutPlan display;
        display.display.id = 1;
        // The two flags have different periods so that their combinations occur: pass 0 has both,
        // pass 2 only the fallback, pass 3 only the lack of space, pass 1 neither.
        display.usedStackOverflowFallback = pass % 2 == 0;
        display.hasInsufficientSpace = pass % 3 == 0;
        result.plan.displays.push_back(display);
        for (int n = 0; n < 30; ++n) {
            ProjectLayoutWindowResult window;
            window.recordID.rawValue.bytes[0] = static_cast<std::uint8_t>(n);
            // Windows 0, 7, 14, 21 and 28 are skipped, so a pass has 5 skipped and 25 applied
            // windows.
            window.outcome =
                n % 7 == 0
                    ? ProjectLayoutWindowResult::Outcome::skipped(LayoutExclusionReason::insufficientSpace())
                    : ProjectLayoutWindowResult::Outcome::applied();
            window.requestedFrame = Rect(n * 10.5, 25, 640, 480);
            window.observedFrame = Rect(n * 10.5, 25, 640, 480);
            WindowControlResult control;
            // Skipped windows get the two steps as well, which makes 60 steps a pass and 6,000 in
            // the history.
            control.steps = {{Uuid{}, "Write position", 0, "success", 1.25},
                             {Uuid{}, "Write size", 0, "success", 2.5}};
            window.controlResult = control;
            result.windows.push_back(window);
        }
        result.elapsedMilliseconds = 12.3 + pass;
        results.push_back(result);
    }
    return results;
}

void BM_LayoutDiagnosticsFullHistoryTexts(benchmark::State& state) {
    const std::vector<ProjectLayoutResult> results = history();
    const std::vector<VirtualProject> projects = VirtualProject::defaultProjects();
    for (auto _ : state) {
        // One iteration is the content for the first result with the whole history, then an entry
        // for each of the 100 passes; the reported time is their sum, not the time of one entry.
        benchmark::DoNotOptimize(LayoutDiagnosticsModel::content(results.front(), results, projects));
        for (const ProjectLayoutResult& result : results)
            benchmark::DoNotOptimize(LayoutDiagnosticsModel::passEntry(result, projects));
    }
}
BENCHMARK(BM_LayoutDiagnosticsFullHistoryTexts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
