/*
 * Feeds hand-made readings to the snapshot builder and compares what comes out: displays sorted by
 * runtime ID, frames flipped to a top-left origin, a list of issues and, when the identities
 * resolve, a topology key. Admission of layouts follows from the issues and the key from the
 * identities, so one can be present without the other. The signature also serves to find the
 * display that a window frame mostly lies on. The last test covers equality, which has to treat a
 * repeated not-a-number as no change.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "DisplayFixtures.h"
#include "display/DisplayTopology.h"
#include "display/DominantDisplay.h"

namespace quorvane {
namespace {

using testing::identityNumber;
using testing::known;
using testing::screenProbe;
using Issue = DisplayTopologyIssue;
using IssueKind = DisplayTopologyIssue::Kind;

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

// Builds without explicit bindings and with generation 7, which the worked test looks for again.
// With the default empty catalog no identity can resolve, so the snapshot has no key.
DisplayTopologySnapshot build(const DisplayTopologyReading& reading,
                              const std::vector<KnownDisplayIdentity>& catalog = {}) {
    return DisplayTopologySnapshot::build(reading, catalog, {}, 7);
}

DisplayProbe mirrorOf(std::uint32_t runtimeID, std::uint32_t master) {
    DisplayProbe probe;
    probe.runtimeID = runtimeID;
    probe.isInMirrorSet = true;
    probe.mirrorsDisplayID = master;
    return probe;
}

// Works the flip through once. The primary's height of 900 is the top, and a frame's new y is 900
// - (y + height): the external display gives 900 - (100 + 1080) = -280. The laptop's visible frame
// is 875 high, which leaves 25 points at the top.
TEST(DisplayTopologySnapshotTest, WorkedCoordinatesOrderAndKey) {
    DisplayProbe laptop = screenProbe(9, {0, 0, 1440, 900}, 2);
    laptop.scale = 2;
    const DisplayProbe external = screenProbe(3, {1440, 100, 1920, 1080}, 1);
    const DisplayProbe third = screenProbe(5, {-1000, 0, 1000, 800}, 3);
    // In runtime order, 3, 5, 9, the displays resolve to identities 30, 10 and 20 through their
    // UUIDs 1, 3 and 2. The key checked at the end lists 10, 20, 30, so it stays the same whatever
    // runtime IDs the displays get.
    const auto snapshot =
        build({{laptop, external, third}, 9, {}}, {known(20, 2), known(30, 1), known(10, 3)});

    ASSERT_EQ(snapshot.signature.displays.size(), 3u);
    EXPECT_EQ(snapshot.generation, 7u);
    EXPECT_EQ(snapshot.signature.primaryScreenTop, 900);
    EXPECT_EQ(snapshot.signature.displays[0].probe.runtimeID, 3u);
    EXPECT_EQ(snapshot.signature.displays[1].probe.runtimeID, 5u);
    EXPECT_EQ(snapshot.signature.displays[2].probe.runtimeID, 9u);
    EXPECT_EQ(snapshot.signature.displays[2].frame, Rect(0, 0, 1440, 900));
    EXPECT_EQ(snapshot.signature.displays[2].visibleFrame, Rect(0, 25, 1440, 875));
    EXPECT_TRUE(snapshot.signature.displays[2].isPrimary);
    EXPECT_EQ(snapshot.signature.displays[0].frame, Rect(1440, -280, 1920, 1080));
    EXPECT_TRUE(snapshot.signature.issues.empty());
    EXPECT_TRUE(snapshot.signature.admitsCurrentScreenLayouts());
    // Sorted by UUID text, not by display.
    EXPECT_EQ(snapshot.topologyKey,
              (DisplayTopologyKey{{identityNumber(10), identityNumber(20), identityNumber(30)},
                                  DisplayTopologyKey::Mode::extended}));
}

// One reading with all that should follow from it. The issues are compared in order, drawable
// holds runtime IDs in the signature's order, and admits is true only where nothing worse than an
// unresolved identity was found.
struct SnapshotCase {
    std::string name;
    DisplayTopologyReading reading;
    std::vector<Issue> issues;
    std::vector<std::uint32_t> drawable;
    bool admits = false;
};

// Issues come in a fixed order: those the reading brought along, then those about the setup as a
// whole, then those of each display by runtime ID, with its identity before its geometry.
TEST(DisplayTopologySnapshotTest, IssuesInTheirOrderAndAdmission) {
    const Rect main{0, 0, 1440, 900};
    const Rect right{1440, 0, 1920, 1080};
    DisplayProbe outside = screenProbe(2, right);
    outside.appKitVisibleFrame = Rect(1440, 0, 1920, 1100);
    DisplayProbe zeroScale = screenProbe(2, right);
    zeroScale.scale = 0;
    DisplayProbe turning = screenProbe(2, right);
    turning.rotation = kNotANumber;
    DisplayProbe noScreen;
    noScreen.runtimeID = 2;
    // A primary that mirrors another display cannot anchor the coordinates. Without the anchor the
    // frame of display 2 cannot be flipped, so the case expects invalidGeometry for 2 and nothing
    // drawable.
    DisplayProbe mirroringPrimary = screenProbe(1, main);
    mirroringPrimary.mirrorsDisplayID = 2;

    // The catalog is empty, so unresolvedIdentity turns up for each display. A repeated frame
    // raises one issue for each display after the first, not one for each pair: three identical
    // frames give two issues, where pairs would give three. Two displays that share runtime ID 1
    // make the primary ambiguous, so the anchor is lost and neither frame is usable.
    const std::vector<SnapshotCase> cases = {
        {"no displays",
         {{}, std::nullopt, {Issue::platformReadFailed(-5)}},
         {Issue::platformReadFailed(-5), {IssueKind::noScreens}, {IssueKind::invalidPrimaryAnchor}},
         {},
         false},
        {"only unresolved identities",
         {{screenProbe(1, main)}, 1, {}},
         {Issue::unresolvedIdentity(1)},
         {1},
         true},
        {"mirror of a drawable master",
         {{screenProbe(1, main), mirrorOf(2, 1)}, 1, {}},
         {{IssueKind::mirroring}, Issue::unresolvedIdentity(1), Issue::unresolvedIdentity(2)},
         {1},
         false},
        {"mirror of a display not online",
         {{screenProbe(1, main), mirrorOf(2, 8)}, 1, {}},
         {{IssueKind::mirroring},
          Issue::unresolvedIdentity(1),
          Issue::unresolvedIdentity(2),
          Issue::unresolvedMirror(2)},
         {1},
         false},
        {"online without a screen",
         {{screenProbe(1, main), noScreen}, 1, {}},
         {Issue::unresolvedIdentity(1), Issue::unresolvedIdentity(2), Issue::nonDrawableDisplay(2)},
         {1},
         false},
        {"visible frame sticks out",
         {{screenProbe(1, main), outside}, 1, {}},
         {Issue::unresolvedIdentity(1), Issue::unresolvedIdentity(2), Issue::invalidGeometry(2)},
         {1},
         false},
        {"scale 0",
         {{screenProbe(1, main), zeroScale}, 1, {}},
         {Issue::unresolvedIdentity(1), Issue::unresolvedIdentity(2), Issue::invalidGeometry(2)},
         {1},
         false},
        {"rotation not finite",
         {{screenProbe(1, main), turning}, 1, {}},
         {Issue::unresolvedIdentity(1), Issue::unresolvedIdentity(2), Issue::invalidGeometry(2)},
         {1},
         false},
        {"two identical frames",
         {{screenProbe(1, main), screenProbe(2, main)}, 1, {}},
         {Issue::unresolvedIdentity(1), Issue::unresolvedIdentity(2), {IssueKind::duplicateDrawableGeometry}},
         {1, 2},
         false},
        {"three identical frames",
         {{screenProbe(1, main), screenProbe(2, main), screenProbe(3, main)}, 1, {}},
         {Issue::unresolvedIdentity(1),
          Issue::unresolvedIdentity(2),
          {IssueKind::duplicateDrawableGeometry},
          Issue::unresolvedIdentity(3),
          {IssueKind::duplicateDrawableGeometry}},
         {1, 2, 3},
         false},
        {"primary mirrors another",
         {{mirroringPrimary, screenProbe(2, right)}, 1, {}},
         {{IssueKind::invalidPrimaryAnchor},
          {IssueKind::mirroring},
          Issue::unresolvedIdentity(1),
          Issue::unresolvedIdentity(2),
          Issue::invalidGeometry(2)},
         {},
         false},
        {"duplicate runtime IDs",
         {{screenProbe(1, main), screenProbe(1, right)}, 1, {}},
         {{IssueKind::duplicateRuntimeID},
          {IssueKind::invalidPrimaryAnchor},
          Issue::unresolvedIdentity(1),
          Issue::invalidGeometry(1),
          Issue::unresolvedIdentity(1),
          Issue::invalidGeometry(1)},
         {},
         false},
        {"inconsistent platform inventory",
         {{screenProbe(1, main)}, 1, {{IssueKind::inconsistentPlatformInventory}}},
         {{IssueKind::inconsistentPlatformInventory}, Issue::unresolvedIdentity(1)},
         {1},
         false},
    };
    for (const auto& test : cases) {
        const auto snapshot = build(test.reading);
        EXPECT_EQ(snapshot.signature.issues, test.issues) << test.name;
        std::vector<std::uint32_t> drawable;
        for (const auto& display : snapshot.signature.drawableDisplays())
            drawable.push_back(display.probe.runtimeID);
        EXPECT_EQ(drawable, test.drawable) << test.name;
        EXPECT_EQ(snapshot.signature.admitsCurrentScreenLayouts(), test.admits) << test.name;
        EXPECT_FALSE(snapshot.topologyKey.has_value()) << test.name;
    }
}

// The key needs a resolved identity from each display, drawable or not: mirror 2 counts towards it
// and turns the mode to mirrored. In the second half UUID 2 is not in the catalog, which removes
// the key but leaves layouts admitted.
TEST(DisplayTopologySnapshotTest, KeyModeAndPresence) {
    const Rect main{0, 0, 1440, 900};
    DisplayProbe mirror = mirrorOf(2, 1);
    mirror.evidence.uuid = testing::uuidNumber(2);
    const auto mirrored = build({{screenProbe(1, main, 1), mirror}, 1, {}}, {known(10, 1), known(11, 2)});
    EXPECT_EQ(mirrored.topologyKey, (DisplayTopologyKey{{identityNumber(10), identityNumber(11)},
                                                        DisplayTopologyKey::Mode::mirrored}));

    // A display never seen before: no key, but drawable and admitted.
    const auto fresh =
        build({{screenProbe(1, main, 1), screenProbe(2, {1440, 0, 800, 600}, 2)}, 1, {}}, {known(10, 1)});
    EXPECT_FALSE(fresh.topologyKey);
    EXPECT_EQ(fresh.signature.drawableDisplays().size(), 2u);
    EXPECT_TRUE(fresh.signature.admitsCurrentScreenLayouts());
}

// Overlaps are compared by area: a frame from x 70 to 150 covers 30 × 10 = 300 on display 1 and 50
// × 10 = 500 on display 2. A frame without area, with a value that is not a number, or off both
// displays belongs to none.
TEST(DisplayTopologySnapshotTest, DisplayForFrameTakesTheLargestOverlapThenTheLowerID) {
    // Two displays side by side in top-left space: 1 at x 0–100, 2 at x 100–200, both 100 high.
    const auto snapshot =
        build({{screenProbe(2, {100, 0, 100, 100}), screenProbe(1, {0, 0, 100, 100})}, 1, {}});
    const auto& signature = snapshot.signature;
    struct FrameCase {
        std::optional<Rect> frame;
        std::optional<std::uint32_t> expected;
    };
    const std::vector<FrameCase> cases = {
        {Rect(70, 0, 80, 10), 2u},   // 300 on 1, 500 on 2
        {Rect(50, 0, 100, 10), 1u},  // equal overlaps
        {Rect(500, 500, 10, 10), std::nullopt},
        {Rect(100, 0, 0, 10), std::nullopt},  // not a valid frame
        {Rect(kNotANumber, 0, 10, 10), std::nullopt},
        {std::nullopt, std::nullopt},
        {Rect(95, 0, 5, 10), 1u},  // touches display 2 only along an edge
    };
    for (const auto& test : cases) {
        EXPECT_EQ(signature.displayIDForFrame(test.frame), test.expected);
    }
    // The signature is already sorted by ID, so the tie in the table would also pass if the first
    // display simply won. Here 4 is listed before 3 and both overlap by 100, so only a comparison
    // of the IDs gives 3.
    EXPECT_EQ(dominantDisplayID(Rect(0, 0, 10, 10), {{4, Rect(0, 0, 10, 10)}, {3, Rect(0, 0, 10, 10)}}), 3u);
}

// A display that keeps reporting a value that is not a number is rejected by the builder, but reads as
// unchanged from one reading to the next, so a coordinator can tell that nothing moved.
TEST(DisplayTopologySnapshotTest, IdenticalNotANumberIsUnchangedButNeverDrawable) {
    // A not-a-number is unequal to itself under IEEE rules, so a plain comparison of doubles would
    // see a change at every reading.
    DisplayProbe odd = screenProbe(1, {0, 0, 1440, 900});
    odd.scale = kNotANumber;
    odd.appKitVisibleFrame = Rect(0, kNotANumber, 1440, 875);
    const DisplayTopologyReading reading{{odd}, 1, {}};
    EXPECT_EQ(reading, reading);
    const auto first = build(reading);
    const auto second = build(reading);
    EXPECT_EQ(first.signature, second.signature);
    EXPECT_EQ(first.signature.issues,
              (std::vector<Issue>{Issue::unresolvedIdentity(1), Issue::invalidGeometry(1)}));

    // The special rule must not hide a real change: not-a-number against 1 still differs. The
    // signature's primary top is held to the same below, against 0.
    DisplayProbe other = odd;
    other.scale = 1;
    EXPECT_NE(reading, (DisplayTopologyReading{{other}, 1, {}}));
    DisplayGeometrySignature anchorless{kNotANumber, {}, {}};
    EXPECT_EQ(anchorless, anchorless);
    EXPECT_NE(anchorless, (DisplayGeometrySignature{0.0, {}, {}}));
}

}  // namespace
}  // namespace quorvane
