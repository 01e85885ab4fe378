/*
 * Checks the arithmetic that puts a window on a display, for frames saved earlier and for windows
 * that are open now. Both paths describe a position as a fraction of the free space, which is the
 * display's length minus the window's, and apply that fraction to the target display. A frame that
 * already fits its own display is kept untouched. Invalid numbers and a fixed size that does not
 * fit come back as a Failure instead of a frame, and the tables compare such results like ordinary
 * values.
 */
#include "model/DisplayPlacementGeometry.h"
#include "support/NonFiniteNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace quorvane {

// Readable failures for the tables below.
void PrintTo(const DisplayPlacementGeometry::Result& result, std::ostream* os) {
    // GoogleTest finds this function through the namespace of the printed type. That lookup does
    // not enter unnamed namespaces, so the function has to stay outside the one below.
    if (!result) {
        *os << (result.error() == DisplayPlacementGeometry::Failure::invalidGeometry ? "invalidGeometry"
                                                                                     : "fixedSizeDoesNotFit");
        return;
    }
    *os << "(" << result->origin.x << ", " << result->origin.y << ", " << result->size.width << ", "
        << result->size.height << ")";
}

namespace {

using Failure = DisplayPlacementGeometry::Failure;
using Result = DisplayPlacementGeometry::Result;

const DisplayIdentityID kDisplay{*Uuid::parse("1A2B3C4D-0000-0000-0000-000000000001")};
const DisplayIdentityID kOtherDisplay{*Uuid::parse("1A2B3C4D-0000-0000-0000-000000000002")};

// Wraps the failure as a Result, so a table row can hold either a frame or a failure in the same
// column.
Result fails(Failure failure) {
    return Unexpected{failure};
}

TEST(DisplayPlacementGeometryTest, ValidFramesAreFiniteWithPositiveSize) {
    // A negative origin is valid, since a display may lie to the left of or above the main one. In
    // the kLargest row the size is positive, and it is the sum of x and width that gets too large.
    const std::pair<Rect, bool> cases[] = {
        {Rect(-1920, -200, 800, 600), true},
        {Rect(0, 0, 0, 600), false},
        {Rect(0, 0, 800, -1), false},
        {Rect(kNaN, 0, 800, 600), false},
        {Rect(0, kInfinity, 800, 600), false},
        {Rect(0, 0, 800, kNaN), false},
        {Rect(kLargest, 0, kLargest, 600), false},
        {Rect::null(), false},
        {Rect::infinite(), false},
    };
    for (const auto& [rect, valid] : cases) {
        SCOPED_TRACE(::testing::PrintToString(rect.origin.x) + ", " +
                     ::testing::PrintToString(rect.size.width));
        EXPECT_EQ(DisplayPlacementGeometry::isValidFrame(rect), valid);
    }
}

WindowDisplayPlacement placementOf(CodableFrame desired, CodableFrame source, double horizontal,
                                   double vertical) {
    // The helper takes the desired frame first, while the struct stores the source frame first.
    // Both have the same type, so a swap would compile without a warning.
    return {kDisplay, source, desired, horizontal, vertical, WindowDisplayPlacement::Provenance::inferred};
}

struct PlaceCase {
    std::string name;
    WindowDisplayPlacement placement;
    std::optional<DisplayIdentityID> target;
    std::optional<Size> fixedSize;
    Rect targetFrame;
    Result expected;
};

TEST(DisplayPlacementGeometryTest, PlacesSavedFrames) {
    const CodableFrame desk{0, 0, 1000, 800};
    const Rect deskRect(0, 0, 1000, 800);
    // The position is origin + fraction x (target length - window length). In the worked example x
    // is 0.25 x (1000 - 400) = 150 and y is 0.5 x (800 - 300) = 250. The first row has fractions
    // that would give (540, 450), which proves that the saved frame was kept and not recomputed.
    // Fractions outside 0 to 1 are clamped: -0.2 puts x at the target's left edge, 100, and 1.4
    // puts y at 50 + 500 = 550. The 1001 point row would otherwise qualify for keeping, so the
    // size check must come first.
    const PlaceCase cases[] = {
        {"same display kept bit for bit", placementOf({100.3, 50.7, 400, 300}, desk, 0.9, 0.9), kDisplay,
         std::nullopt, deskRect, Rect(100.3, 50.7, 400, 300)},
        {"no target identity re-places", placementOf({100.3, 50.7, 400, 300}, desk, 0.9, 0.9), std::nullopt,
         std::nullopt, deskRect, Rect(540, 450, 400, 300)},
        {"another identity re-places", placementOf({100.3, 50.7, 400, 300}, desk, 0.9, 0.9), kOtherDisplay,
         std::nullopt, deskRect, Rect(540, 450, 400, 300)},
        {"frame no longer inside", placementOf({900, 0, 400, 300}, desk, 1.0, 0), kDisplay, std::nullopt,
         deskRect, Rect(600, 0, 400, 300)},
        {"worked example", placementOf({10, 10, 400, 300}, {0, 0, 1440, 900}, 0.25, 0.5), kDisplay,
         std::nullopt, deskRect, Rect(150, 250, 400, 300)},
        {"wider than the target", placementOf({0, 0, 1200, 300}, {0, 0, 2000, 800}, 0.7, 0.5), kDisplay,
         std::nullopt, deskRect, Rect(0, 250, 1000, 300)},
        {"fractions clamped", placementOf({0, 0, 400, 300}, desk, -0.2, 1.4), std::nullopt, std::nullopt,
         Rect(100, 50, 1000, 800), Rect(100, 550, 400, 300)},
        {"fixed size equal to the target", placementOf({0, 0, 400, 300}, desk, 0.5, 0.5), std::nullopt,
         Size{1000, 800}, deskRect, Rect(0, 0, 1000, 800)},
        {"fixed size replaces the saved size", placementOf({0, 0, 400, 300}, desk, 0.5, 0.5), std::nullopt,
         Size{200, 100}, deskRect, Rect(400, 350, 200, 100)},
        {"fixed size one point wider, before keeping", placementOf({0, 0, 400, 300}, desk, 0, 0), kDisplay,
         Size{1001, 300}, deskRect, fails(Failure::fixedSizeDoesNotFit)},
        {"fixed size not positive", placementOf({0, 0, 400, 300}, desk, 0, 0), std::nullopt, Size{0, 300},
         deskRect, fails(Failure::invalidGeometry)},
        {"fixed size not finite", placementOf({0, 0, 400, 300}, desk, 0, 0), std::nullopt, Size{kNaN, 300},
         deskRect, fails(Failure::invalidGeometry)},
        {"invalid target", placementOf({0, 0, 400, 300}, desk, 0, 0), std::nullopt, std::nullopt,
         Rect(0, 0, 0, 800), fails(Failure::invalidGeometry)},
        {"invalid source", placementOf({0, 0, 400, 300}, {0, 0, -1, 800}, 0, 0), std::nullopt, std::nullopt,
         deskRect, fails(Failure::invalidGeometry)},
        {"fraction not finite", placementOf({0, 0, 400, 300}, desk, kNaN, 0), std::nullopt, std::nullopt,
         deskRect, fails(Failure::invalidGeometry)},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            DisplayPlacementGeometry::placeSavedFrame(c.placement, c.target, c.fixedSize, c.targetFrame),
            c.expected);
    }
}

struct RelocateCase {
    std::string name;
    Rect window;
    // Absent means that the old display is unknown and the window is centred. A present but
    // invalid rectangle is an error instead.
    std::optional<Rect> source;
    // When true, the window's own size may not change, so a window larger than the target fails
    // rather than shrinks.
    bool fixedSize;
    Rect target;
    Result expected;
};

TEST(DisplayPlacementGeometryTest, RelocatesLiveFrames) {
    const Rect target(1200, 0, 1000, 800);
    // In the worked example the old free space is 800 by 600, so (200, 300) gives the fractions
    // 0.25 and 0.5. On the target they become 1200 + 0.25 x 600 = 1350 and 0.5 x 500 = 250. In the
    // row "not narrower than the source" the horizontal free space is 0, so no fraction can be
    // divided out, and x must still come out as the target's left edge. Its vertical fraction is
    // 150 / 600 = 0.25, which gives 125.
    const RelocateCase cases[] = {
        {"worked example", Rect(200, 300, 400, 300), Rect(0, 0, 1200, 900), false, target,
         Rect(1350, 250, 400, 300)},
        {"no source is centred", Rect(200, 300, 400, 300), std::nullopt, false, target,
         Rect(1500, 250, 400, 300)},
        {"not narrower than the source", Rect(0, 150, 1200, 300), Rect(0, 0, 1200, 900), false, target,
         Rect(1200, 125, 1000, 300)},
        {"already on the target", Rect(1200.5, 10.25, 400, 300), target, false, target,
         Rect(1200.5, 10.25, 400, 300)},
        {"fixed size fits exactly", Rect(0, 0, 1000, 800), std::nullopt, true, target,
         Rect(1200, 0, 1000, 800)},
        {"fixed size too tall", Rect(0, 0, 400, 801), std::nullopt, true, target,
         fails(Failure::fixedSizeDoesNotFit)},
        {"resizable window shrinks", Rect(0, 0, 400, 900), Rect(0, 0, 1200, 900), false, target,
         Rect(1200, 0, 400, 800)},
        {"invalid window", Rect(0, 0, 400, kInfinity), std::nullopt, false, target,
         fails(Failure::invalidGeometry)},
        {"invalid source", Rect(0, 0, 400, 300), Rect::null(), false, target,
         fails(Failure::invalidGeometry)},
        {"invalid target", Rect(0, 0, 400, 300), std::nullopt, false, Rect::infinite(),
         fails(Failure::invalidGeometry)},
    };
    for (const RelocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DisplayPlacementGeometry::relocateFrame(c.window, c.source, c.fixedSize, c.target),
                  c.expected);
    }
}

}  // namespace
}  // namespace quorvane
