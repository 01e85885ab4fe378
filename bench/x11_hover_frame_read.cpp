// The hover check's frame read on a private X session: the current frames of 1, 5 or 20 xterms, as the
// check reads its candidates' when a dragged window's pointer enters a top-centre area (the comparison
// that follows is timed on the simulated desktop, bench/board_external_drag.cpp).
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <vector>

#include "XWorkspaceBench.h"
#include "windows/WindowFrameReading.h"

namespace quorvane {
namespace {

constexpr int kMostCandidates = 20;

void BM_HoverFrameRead(benchmark::State& state) {
    static std::unique_ptr<bench::XWorkspaceDesk> xterms;
    static std::optional<std::vector<WindowDescriptor>> windows;
    if (!xterms) {
        xterms = std::make_unique<bench::XWorkspaceDesk>();
        windows = xterms->start({ProjectID{"drag"}}, kMostCandidates);
    }
    if (!windows) return state.SkipWithError("the xterms did not show");
    const std::vector<WindowDescriptor> candidates(windows->begin(), windows->begin() + state.range(0));
    for (auto _ : state) {
        std::optional<WindowFrameTable> frames;
        Task<WindowFrameTable> read =
            readWindowFrames(xterms->pool(), xterms->x().accessibility(), candidates);
        if (!xterms->run(bench::keep(std::move(read), frames)) || frames->size() != candidates.size())
            return state.SkipWithError("a frame was not read");
    }
}
BENCHMARK(BM_HoverFrameRead)
    ->Arg(1)
    ->Arg(5)
    ->Arg(kMostCandidates)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
