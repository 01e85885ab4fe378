// Offscreen: a change in the store (a project renamed) until the board has rebuilt and repainted, beside
// grabbing an empty 640 × 360 widget.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <memory>

#include "BoardBenchDesk.h"
#include "OffscreenQtApplication.h"
#include "ui/board/ProjectBoardWidget.h"

namespace quorvane::bench {
namespace {

void BM_EmptyWidgetGrab(benchmark::State& state) {
    // Qt needs the application object to exist before the first widget is built.
    offscreenApplication();
    QWidget widget;
    widget.resize(640, 360);
    for (auto _ : state) benchmark::DoNotOptimize(widget.grab());
}
BENCHMARK(BM_EmptyWidgetGrab)->Unit(benchmark::kMicrosecond);

void BM_StoreChangeToRepaintedBoard(benchmark::State& state) {
    offscreenApplication();
    BoardDesk desk(static_cast<int>(state.range(0)), 20);
    desk.board =
        std::make_unique<ProjectBoardView>(*desk.runtime, desk.router, std::nullopt, true, false, nullptr);
    ProjectBoardWidget widget(*desk.board, {});
    widget.resize(640, 360);
    // Handles the events left by construction and resizing, so that they do not count towards the
    // first timed round.
    QCoreApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        auto projects = desk.runtime->projectStore().projects().get();
        // The growing number gives a new name each round (Renamed 1, Renamed 2), so every store
        // write is a real change.
        projects.front().name = "Renamed " + std::to_string(++round);
        // Read before the store changes: a rebuild that ran inside setProjects would otherwise be
        // missed, and the wait below would not end.
        const int before = widget.rebuildCount();
        desk.runtime->projectStore().setProjects(projects);
        while (widget.rebuildCount() == before) QCoreApplication::processEvents();
        benchmark::DoNotOptimize(widget.grab());
    }
}
BENCHMARK(BM_StoreChangeToRepaintedBoard)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane::bench
