// The presenter's share of a window dragged in from another application, on the simulated desktop: drag
// events that stay outside every top-centre zone (they only compare rectangles, so they must cost little;
// the time is per 1,000 events), and one hover check as the pointer enters the zone with 1, 5 and 20
// candidate windows (their frames read once, then compared with the frames at the press; no window has
// moved, so the board stays closed and the next entry checks again).
#include <benchmark/benchmark.h>

#include "ExternalDragBenchDesk.h"
#include "platform/sim/SimGlobalInput.h"

namespace quorvane {
namespace {

struct FixedPointer final : PointerLocating {
    Point pointerLocation() override { return bench::ExternalDragDesk::pressPoint; }
};

void BM_DragEventsOutsideZones(benchmark::State& state) {
    SimGlobalInput input;
    FixedPointer pointer;
    bench::ExternalDragDesk desk(1, pointer);
    desk.follow(input);
    input.leftDown(bench::ExternalDragDesk::pressPoint);
    desk.desk().settle();
    if (desk.presenter().dragCandidates().size() != 1)
        return state.SkipWithError("the press found no window");
    for (auto _ : state) {
        // Along the window's title bar and back, below the zone's reach.
        for (int n = 0; n < 1000; ++n) input.leftDragged({400.0 + n % 500, 110});
    }
    if (desk.presenter().hoverScreen()) return state.SkipWithError("a drag event reached the zone");
    state.SetItemsProcessed(state.iterations() * 1000);
    input.leftUp(bench::ExternalDragDesk::pressPoint);
    desk.desk().settle();
}
BENCHMARK(BM_DragEventsOutsideZones)->Unit(benchmark::kMicrosecond);

void BM_HoverCheck(benchmark::State& state) {
    const int candidates = static_cast<int>(state.range(0));
    SimGlobalInput input;
    FixedPointer pointer;
    bench::ExternalDragDesk desk(candidates, pointer);
    desk.follow(input);
    input.leftDown(bench::ExternalDragDesk::pressPoint);
    desk.desk().settle();
    if (desk.presenter().dragCandidates().size() != static_cast<std::size_t>(candidates))
        return state.SkipWithError("the press did not find every window");
    for (auto _ : state) {
        input.leftDragged(bench::ExternalDragDesk::topCentre);
        desk.desk().settle();
        // The check found no moved window: it cleared the hover screen and the board stayed closed.
        if (desk.presenter().hoverScreen() || desk.presenter().panel())
            return state.SkipWithError("the check did not finish, or opened the board");
    }
    input.leftUp(bench::ExternalDragDesk::topCentre);
    desk.desk().settle();
}
BENCHMARK(BM_HoverCheck)
    ->Arg(1)
    ->Arg(5)
    ->Arg(20)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
