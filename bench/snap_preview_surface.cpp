#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "layout/WindowSnapPreviewSurface.h"

// The snap preview surface's work on each pointer move of a drag with 16 slots: reading which window is
// dragged, stacking and highlighting 16 ghosts, beside a 16 ms frame. The panels only count, so the
// figure is the surface's own.
namespace quorvane {
namespace {

constexpr std::int32_t kDraggedProcess = 1001;

class CountingPanel final : public WindowSnapGhostPanel {
public:
    explicit CountingPanel(long& calls) : calls_(calls) {}
    void setFrame(const Rect&) override { ++calls_; }
    bool isHighlighted() const override { return highlighted_; }
    void setHighlighted(bool highlighted) override {
        highlighted_ = highlighted;
        ++calls_;
    }
    void order(const WindowSnapGhostOrder&) override { ++calls_; }
    void orderOut() override { ++calls_; }

private:
    long& calls_;
    bool highlighted_ = false;
};

void BM_SnapPreviewShow(benchmark::State& state) {
    const int ghosts = static_cast<int>(state.range(0));
    // A 4-column grid of slots on one 2560 × 1440 display; the dragged window is the first slot's.
    WindowSnapPreview preview;
    preview.displayFrame = Rect(0, 0, 2560, 1440);
    const int rows = (ghosts + 3) / 4;
    for (int n = 0; n < ghosts; ++n)
        preview.frames.emplace_back(640.0 * (n % 4), 1440.0 / rows * (n / 4), 640, 1440.0 / rows);
    preview.sourceID = WindowIdentifier{kDraggedProcess, 1};
    preview.sourceFrame = preview.frames.front();
    std::vector<WindowListEntry> windows;
    for (int n = 0; n < ghosts; ++n)
        windows.push_back({static_cast<std::uint32_t>(10 + n), n == 0 ? kDraggedProcess : 2000 + n, 0,
                           preview.frames[static_cast<std::size_t>(n)], 1});
    long calls = 0;
    WindowSnapPreviewSurface surface([&windows] { return windows; },
                                     [&calls] { return std::make_unique<CountingPanel>(calls); });
    const Point pointer{preview.frames.front().midX(), preview.frames.front().midY()};
    surface.show(preview, pointer);
    int step = 0;
    for (auto _ : state) {
        // The highlight follows the pointer across the slots, as during a drag.
        preview.selectedPreviewFrame = preview.frames[static_cast<std::size_t>(step++ % ghosts)];
        surface.show(preview, pointer);
    }
    state.counters["panel calls"] =
        benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
    state.counters["shown"] = static_cast<double>(surface.shownGhostCount());
}

BENCHMARK(BM_SnapPreviewShow)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
