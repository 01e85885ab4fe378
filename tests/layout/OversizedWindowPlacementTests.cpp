/*
 * Checks the decision made once a window's real size is known. The observed frame is compared with
 * the tile that was asked for and with the display's work area, and the answer is either nothing
 * or a target frame, a case and a flag. The second test takes each case on to the sentence shown
 * for it, both directly and through a window result that carries the case.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layout/LayoutOutcomeText.h"
#include "layout/OversizedWindowPlacement.h"

// Where a window that kept a larger size than its place goes, which case it is, and the words of each case.
namespace quorvane {
namespace {

using TooLarge = OversizedWindowOutcome;

// The expected frames keep the observed size and change only the origin, since the window has
// already refused to be smaller. The final flag tells whether the target differs from where the
// window is now, so false means there is nothing to write.
TEST(OversizedWindowPlacementTest, WhereAWindowLargerThanItsPlaceGoes) {
    struct Case {
        const char* name;
        Rect observed;
        std::optional<Rect> requested;  // none: left out for want of room
        Rect workArea;
        // An empty value means the window needs no handling as an oversized one.
        std::optional<OversizedWindowPlacement> expected;
    };
    // A 1366 x 768 screen with a 30-point panel along the bottom.
    const Rect bottomPanel(0, 0, 1366, 738);
    const Rect stackTile(683, 0, 683, 369);
    // A window that fits is shifted just far enough: 738 - 500 gives a top of 238, and 1366 - 500
    // gives a left edge of 866. In a direction where it cannot fit, it goes to the left or top
    // edge of the work area, while the other coordinate stays if it already fits. The slack of 3
    // covers a size 2 points over its tile, but a height of 741 against 738 still counts as taller
    // than the work area. Without a requested tile, a window that lies inside gets no answer
    // instead of staysInside.
    const std::vector<Case> cases{
        {"no larger than its tile (within the slack): left alone, though it sticks out",
         Rect(1300, 600, 685, 371), stackTile, bottomPanel, std::nullopt},
        {"fits the work area, sticks out under the panel: moved up", Rect(683, 369, 683, 500), stackTile,
         bottomPanel, OversizedWindowPlacement{Rect(683, 238, 683, 500), TooLarge::movedInside, true}},
        {"fits, already inside: stays where it is", Rect(683, 0, 683, 500), stackTile, bottomPanel,
         OversizedWindowPlacement{Rect(683, 0, 683, 500), TooLarge::staysInside, false}},
        {"taller than the work area, at its top already: stays", Rect(0, 0, 1366, 741), stackTile,
         bottomPanel, OversizedWindowPlacement{Rect(0, 0, 1366, 741), TooLarge::tallerThanWorkArea, false}},
        {"taller than the work area, lower down: up to its top edge", Rect(0, 369, 1366, 741), stackTile,
         bottomPanel, OversizedWindowPlacement{Rect(0, 0, 1366, 741), TooLarge::tallerThanWorkArea, true}},
        {"a display left of the primary one: wider than its work area, to its left edge",
         Rect(-1000, 100, 1400, 600), Rect(-640, 0, 640, 1000), Rect(-1280, 0, 1280, 1000),
         OversizedWindowPlacement{Rect(-1280, 100, 1400, 600), TooLarge::widerThanWorkArea, true}},
        {"a second display to the right with a top panel: below the panel, left of the right edge",
         Rect(2800, 10, 700, 500), Rect(2560, 24, 640, 500), Rect(1920, 24, 1280, 1000),
         OversizedWindowPlacement{Rect(2500, 24, 700, 500), TooLarge::movedInside, true}},
        {"a display above the primary one: larger both ways, to the work area's top-left corner",
         Rect(100, -1000, 2000, 1100), Rect(0, -1080, 960, 1050), Rect(0, -1080, 1920, 1050),
         OversizedWindowPlacement{Rect(0, -1080, 2000, 1100), TooLarge::largerThanWorkArea, true}},
        {"larger both ways, its top-left corner in place already", Rect(0, 24, 1300, 1100),
         Rect(0, 24, 640, 500), Rect(0, 24, 1280, 1000),
         OversizedWindowPlacement{Rect(0, 24, 1300, 1100), TooLarge::largerThanWorkArea, false}},
        {"left out for want of room, inside: left alone", Rect(100, 100, 500, 300), std::nullopt, bottomPanel,
         std::nullopt},
        {"left out for want of room, sticking out: moved inside", Rect(1000, 600, 500, 300), std::nullopt,
         bottomPanel, OversizedWindowPlacement{Rect(866, 438, 500, 300), TooLarge::movedInside, true}},
        {"left out for want of room, taller than the work area", Rect(200, 0, 500, 741), std::nullopt,
         bottomPanel, OversizedWindowPlacement{Rect(200, 0, 500, 741), TooLarge::tallerThanWorkArea, false}},
    };
    for (const Case& c : cases) {
        // The description of the row is printed with a failure, which is the only way to tell the
        // rows of this loop apart.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(oversizedWindowPlacement(c.observed, c.requested, c.workArea, 3), c.expected);
    }
}

TEST(OversizedWindowPlacementTest, EachCaseReadsItsSentence) {
    const std::vector<std::pair<TooLarge, std::string>> cases{
        {TooLarge::movedInside,
         "Too large for its place: the app kept a larger size than its tile, so the window was moved inside "
         "the display\u2019s work area."},
        {TooLarge::staysInside,
         "Too large for its place: the app kept a larger size than its tile; the window stays where it is, "
         "inside the display\u2019s work area."},
        {TooLarge::widerThanWorkArea,
         "Too large for its place: the app kept a size wider than the display\u2019s work area; the "
         "window\u2019s left edge is at the work area\u2019s left edge."},
        {TooLarge::tallerThanWorkArea,
         "Too large for its place: the app kept a size taller than the display\u2019s work area; the "
         "window\u2019s top edge is at the work area\u2019s top edge."},
        {TooLarge::largerThanWorkArea,
         "Too large for its place: the app kept a size larger than the display\u2019s work area in both "
         "directions; the window\u2019s top-left corner is at the work area\u2019s top-left corner."},
        {TooLarge::notMoved, "Frame failed verification or was refused. Reapply to retry."},
    };
    for (const auto& [outcome, text] : cases) {
        EXPECT_EQ(message(outcome), text);
        ProjectLayoutWindowResult result;
        result.outcome = ProjectLayoutWindowResult::Outcome::failed();
        // The result is also marked as failed, and the case set here decides which sentence
        // outcomeMessage returns. Both functions must therefore agree for each case.
        result.tooLargeForPlace = outcome;
        EXPECT_EQ(outcomeMessage(result), text);
    }
}

}  // namespace
}  // namespace quorvane
