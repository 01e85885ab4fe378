// The board model's derived state (sections, columns, unassigned windows, enabled and busy states, the
// message) over the whole application on the simulated desktop, for 3, 10 and 30 projects × 20 and 200
// windows. Each read walks the discovered windows once per derived value that needs them.
#include <benchmark/benchmark.h>

#include <memory>

#include "BoardBenchDesk.h"

namespace quorvane::bench {
namespace {

void BM_BoardDerivedState(benchmark::State& state) {
    BoardDesk desk(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    desk.board =
        std::make_unique<ProjectBoardView>(*desk.runtime, desk.router, std::nullopt, true, false, nullptr);
    for (auto _ : state) {
        ProjectBoardView& board = *desk.board;
        benchmark::DoNotOptimize(board.sections());
        benchmark::DoNotOptimize(board.gridColumns());
        benchmark::DoNotOptimize(board.unassignedWindows());
        benchmark::DoNotOptimize(board.controlsEnabled());
        benchmark::DoNotOptimize(board.preservesControlAppearance());
        benchmark::DoNotOptimize(board.displayedMessage());
    }
    state.SetComplexityN(state.range(1));
}
BENCHMARK(BM_BoardDerivedState)
    ->ArgsProduct({{3, 10, 30}, {20, 200}})
    ->Complexity()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane::bench
