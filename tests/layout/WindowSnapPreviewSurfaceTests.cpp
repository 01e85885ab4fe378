/*
 * Drives the snap preview surface with recorded panels instead of real ones, and checks which
 * ghosts it shows, where they stand in the window order and which one is highlighted. The fixture
 * hands the surface two callbacks: one returns the test's window list and counts the reads, the
 * other makes a fake panel and keeps its log. A test then calls show with a preview and a pointer
 * position and looks at the logs. Two more parts are tested without panels: the static choice of a
 * ghost's stacking order, and the filter that reduces the system's window list to usable entries.
 */
#include "layout/WindowSnapPreviewSurface.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvane {
namespace {

// What one ghost panel was told, kept by the test after the surface made the panel.
struct PanelLog {
    Rect frame;
    bool highlighted = false;
    bool shown = false;
    std::vector<WindowSnapGhostOrder> orders;
};

// Writes each call through to the shared log. order() also marks the panel as shown, so a raise
// adds an entry to orders without changing the shown count.
class FakePanel final : public WindowSnapGhostPanel {
public:
    explicit FakePanel(std::shared_ptr<PanelLog> log) : log_(std::move(log)) {}
    void setFrame(const Rect& frame) override { log_->frame = frame; }
    bool isHighlighted() const override { return log_->highlighted; }
    void setHighlighted(bool highlighted) override { log_->highlighted = highlighted; }
    void order(const WindowSnapGhostOrder& order) override {
        log_->orders.push_back(order);
        log_->shown = true;
    }
    void orderOut() override { log_->shown = false; }

private:
    // Shared with the fixture, because the surface owns the panel itself. The fixture destroys
    // panels before surface, as members go in reverse order of declaration, and this pointer keeps
    // the log alive for a panel that outlives that vector.
    std::shared_ptr<PanelLog> log_;
};

constexpr std::int32_t kDraggedProcess = 1001;

class WindowSnapPreviewSurfaceTest : public ::testing::Test {
protected:
    // Both callbacks capture the fixture and use members declared further down, so they see
    // whatever a test last assigned to windows. panels grows by one per panel made, in creation
    // order, which lets the tests match panels[0] to the first frame.
    WindowSnapPreviewSurface surface{[this] {
                                         ++reads;
                                         return windows;
                                     },
                                     [this] {
                                         panels.push_back(std::make_shared<PanelLog>());
                                         return std::make_unique<FakePanel>(panels.back());
                                     }};

    // The dragged window (number 10) at (0, 0, 500, 800), the pointer on it; three slots.
    static WindowSnapPreview preview() {
        WindowSnapPreview p;
        p.frames = {Rect(0, 0, 500, 400), Rect(0, 400, 500, 400), Rect(500, 0, 500, 800)};
        p.displayFrame = Rect(0, 0, 1000, 800);
        p.sourceID = WindowIdentifier{kDraggedProcess, 1};
        p.sourceFrame = Rect(0, 0, 500, 800);
        return p;
    }

    std::size_t shown() const {
        std::size_t count = 0;
        for (const auto& panel : panels) count += panel->shown ? 1 : 0;
        return count;
    }

    // The entry is number, process, layer, frame and a last value that is 0 for a window that
    // can't be seen. Number 10 does not occur in the preview's identifier {1001, 1}, so the
    // surface has to work it out from this list.
    std::vector<WindowListEntry> windows{{10, kDraggedProcess, 0, Rect(0, 0, 500, 800), 1}};
    std::vector<std::shared_ptr<PanelLog>> panels;
    int reads = 0;
};

TEST_F(WindowSnapPreviewSurfaceTest,
       GhostsStackRightBelowTheDraggedWindowAndTheSlotUnderThePointerIsHighlighted) {
    surface.show(preview(), {100, 100});
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(shown(), 3u);
    // The expected order reads layer 0, relative to window 10, not above it.
    for (const auto& panel : panels) EXPECT_EQ(panel->orders.front(), (WindowSnapGhostOrder{0, 10, false}));
    EXPECT_TRUE(panels[0]->highlighted);
    EXPECT_FALSE(panels[1]->highlighted);
    // Moving within the same slot touches nothing; into another slot raises that ghost once.
    surface.show(preview(), {120, 120});
    EXPECT_EQ(panels[0]->orders.size(), 2u) << "shown, then raised once as the new highlight";
    // The point (100, 500) lies in the second slot, which spans y from 400 to 800. That panel gets
    // its second order here, and the next call at (110, 520) must not add a third.
    surface.show(preview(), {100, 500});
    surface.show(preview(), {110, 520});
    EXPECT_TRUE(panels[1]->highlighted);
    EXPECT_FALSE(panels[0]->highlighted);
    EXPECT_EQ(panels[1]->orders.size(), 2u);
    EXPECT_EQ(reads, 1) << "the window list is read once per dragged window";
}

TEST_F(WindowSnapPreviewSurfaceTest, EqualFramesShareOneGhostAndSurplusGhostsAreHiddenButKept) {
    WindowSnapPreview twice = preview();
    // When visibleFrames is set, the ghosts follow it rather than frames. The first two entries
    // are equal, so three frames need two ghosts and the third panel goes out of use.
    twice.visibleFrames = {Rect(0, 0, 500, 800), Rect(0, 0, 500, 800), Rect(500, 0, 500, 800)};
    surface.show(preview(), {100, 100});
    surface.show(twice, {100, 100});
    EXPECT_EQ(shown(), 2u);
    // Counts the hidden ghost too, unlike shown(), which is why the later return to three frames
    // needs no new panel.
    EXPECT_EQ(surface.ghostCount(), 3u);
    EXPECT_TRUE(panels[0]->highlighted) << "the frame under the pointer highlights the shared ghost";
    surface.show(preview(), {100, 100});
    EXPECT_EQ(shown(), 3u);
    EXPECT_EQ(panels.size(), 3u) << "panels are reused";
}

TEST_F(WindowSnapPreviewSurfaceTest, TheDraggedWindowMustBeFoundBeforeAnyGhostShows) {
    struct Case {
        const char* name;
        Rect windowFrame;
        Point pointer;
        bool found;
    };
    // The dragged window is 500 wide in the preview. A listed width of 502 is still accepted and
    // 502.5 is not, so the tolerance includes a difference of exactly two points. In the last row
    // the frame matches, but x = 600 lies beyond the right edge at 500.
    const Case cases[] = {
        {"two points wider", Rect(0, 0, 502, 800), {100, 100}, true},
        {"2.5 points wider", Rect(0, 0, 502.5, 800), {100, 100}, false},
        {"the pointer outside the window", Rect(0, 0, 500, 800), {600, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Hiding also forgets the window found in the previous case. Without that, the second case
        // would reuse window 10 and show its ghosts without reading the list.
        surface.hide();
        reads = 0;
        windows = {{10, kDraggedProcess, 0, c.windowFrame, 1}};
        surface.show(preview(), c.pointer);
        surface.show(preview(), c.pointer);
        EXPECT_EQ(shown(), c.found ? 3u : 0u);
        EXPECT_EQ(reads, c.found ? 1 : 2) << "while not found, every show reads the list again";
    }
    // Another dragged window starts from an empty cache.
    surface.hide();
    windows = {{10, kDraggedProcess, 0, Rect(0, 0, 500, 800), 1}};
    surface.show(preview(), {100, 100});
    WindowSnapPreview other = preview();
    // Only the identifier changes and hide() is not called, so the new read must come from
    // comparing the source with the cached one.
    other.sourceID = WindowIdentifier{kDraggedProcess, 2};
    reads = 0;
    surface.show(other, {100, 100});
    EXPECT_EQ(reads, 1);
}

TEST_F(WindowSnapPreviewSurfaceTest, OnlyAHigherLayerCoveringHalfAGhostLiftsIt) {
    struct Case {
        const char* name;
        WindowListEntry other;
        WindowSnapGhostOrder order;
    };
    // The ghost covers 500 x 400 = 200000 square points. A width of 250 covers 100000, exactly
    // half, and lifts the ghost above window 20 on layer 1. A width of 249 covers 99600 and leaves
    // it below window 10.
    const Case cases[] = {
        {"same layer, covering all", {20, 7, 0, Rect(0, 0, 500, 400), 1}, {0, 10, false}},
        {"one layer higher, exactly half", {20, 7, 1, Rect(0, 0, 250, 400), 1}, {1, 20, true}},
        {"one layer higher, under half", {20, 7, 1, Rect(0, 0, 249, 400), 1}, {0, 10, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowListEntry source{10, kDraggedProcess, 0, Rect(0, 0, 500, 800), 1};
        EXPECT_EQ(WindowSnapPreviewSurface::ghostOrder(source, {c.other, source}, Rect(0, 0, 500, 400)),
                  c.order);
    }
    // Of two higher windows the higher layer wins; the frontmost on a tie.
    const WindowListEntry source{10, kDraggedProcess, 0, Rect(0, 0, 500, 800), 1};
    // The list runs from front to back. Window 30 comes first but loses on layer 2, and 31 beats
    // 32 because it stands earlier on the same layer.
    const std::vector<WindowListEntry> list{{30, 7, 2, Rect(0, 0, 500, 400), 1},
                                            {31, 7, 3, Rect(0, 0, 500, 400), 1},
                                            {32, 7, 3, Rect(0, 0, 500, 400), 1}};
    EXPECT_EQ(WindowSnapPreviewSurface::ghostOrder(source, list, Rect(0, 0, 500, 400)),
              (WindowSnapGhostOrder{3, 31, true}));
}

TEST_F(WindowSnapPreviewSurfaceTest, HighlightsFollowTheSelectedFrameOrNothingWhenTheNearestCentreRules) {
    WindowSnapPreview nearest = preview();
    // With this flag the pointer no longer picks the highlight, although (100, 100) lies in the
    // first slot. The highlight then comes from selectedPreviewFrame, and with none set no ghost
    // has it.
    nearest.targetRegionsPreferNearestCenter = true;
    surface.show(nearest, {100, 100});
    for (const auto& panel : panels) EXPECT_FALSE(panel->highlighted);
    nearest.selectedPreviewFrame = Rect(500, 0, 500, 800);
    surface.show(nearest, {100, 100});
    EXPECT_TRUE(panels[2]->highlighted);
    EXPECT_EQ(surface.highlightedFrame(), Rect(500, 0, 500, 800));
    // An unusable frame hides its ghost only.
    WindowSnapPreview broken = preview();
    // A width of zero makes the frame unusable.
    broken.frames[1] = Rect(0, 400, 0, 400);
    surface.show(broken, {100, 100});
    EXPECT_EQ(shown(), 2u);
}

TEST(ReadWindowServerWindowsTest, KeepsOrdinaryVisibleWindowsInOrder) {
    class List final : public WindowListReading {
    public:
        DesktopRead<std::vector<WindowListEntry>> onScreenWindows() override {
            // The Dock layer is 20 here. Layer -1 is below the accepted range and 20 is already
            // outside it, while 19 is the highest that passes. Window 4 drops out because its last
            // value is 0, and 0.5 is enough to stay.
            return std::vector<WindowListEntry>{{1, 1, 0, Rect(0, 0, 10, 10), 1},
                                                {2, 1, -1, Rect(0, 0, 10, 10), 1},
                                                {3, 1, 20, Rect(0, 0, 10, 10), 1},
                                                {4, 1, 5, Rect(0, 0, 10, 10), 0},
                                                {5, 1, 19, Rect(0, 0, 10, 10), 0.5}};
        }
        int dockLayer() const override { return 20; }
    } list;
    const std::vector<WindowListEntry> read = readWindowServerWindows(list);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].number, 1u);
    EXPECT_EQ(read[1].number, 5u);
}

}  // namespace
}  // namespace quorvane
