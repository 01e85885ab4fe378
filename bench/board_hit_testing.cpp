// The board's hit tests over 500 published frames (the window tiles of many miniatures): a miss that
// visits every frame, a hit on the last one, and a point outside the viewport.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <utility>
#include <vector>

#include "display/BoardHitTesting.h"
#include "model/WindowIdentifier.h"

namespace quorvane {
namespace {

constexpr int kFrames = 500;
const Rect kViewport(0, 0, 616, 400);

// 25 columns of 20 tiles, 24 × 16 points each, spread over a strip wider than the viewport.
std::vector<std::pair<WindowIdentifier, Rect>> tileFrames() {
    std::vector<std::pair<WindowIdentifier, Rect>> frames;
    for (int i = 0; i < kFrames; ++i) {
        frames.emplace_back(WindowIdentifier{i, static_cast<std::uint64_t>(i)},
                            Rect((i / 20) * 40.0, (i % 20) * 18.0, 24, 16));
    }
    return frames;
}

void BM_BoardHitTestMiss(benchmark::State& state) {
    const auto frames = tileFrames();
    for (auto _ : state) benchmark::DoNotOptimize(boardWindowTileAtPoint(frames, Point{30, 395}, kViewport));
}
BENCHMARK(BM_BoardHitTestMiss);

void BM_BoardHitTestLastFrame(benchmark::State& state) {
    auto frames = tileFrames();
    frames.back().second = Rect(300, 380, 24, 16);
    for (auto _ : state) benchmark::DoNotOptimize(boardWindowTileAtPoint(frames, Point{310, 390}, kViewport));
}
BENCHMARK(BM_BoardHitTestLastFrame);

void BM_BoardHitTestOutsideViewport(benchmark::State& state) {
    const auto frames = tileFrames();
    for (auto _ : state) benchmark::DoNotOptimize(boardWindowTileAtPoint(frames, Point{900, 10}, kViewport));
}
BENCHMARK(BM_BoardHitTestOutsideViewport);

// The board keeps its frames in a hash map; the same miss over it.
void BM_BoardHitTestMissHashMap(benchmark::State& state) {
    const auto list = tileFrames();
    const std::unordered_map<WindowIdentifier, Rect> frames(list.begin(), list.end());
    for (auto _ : state) benchmark::DoNotOptimize(boardWindowTileAtPoint(frames, Point{30, 395}, kViewport));
}
BENCHMARK(BM_BoardHitTestMissHashMap);

}  // namespace
}  // namespace quorvane
