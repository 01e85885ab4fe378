/*
 * Measures window frames against the tiled part of a plan and returns every broken rule with how
 * far it is broken, in a map keyed by rule and record. `failures` does the measuring: for each
 * display plan it tests each tile by itself, then each pair of tiles that both have a valid frame.
 * `failingRecordIDs` reduces that map to its records. `regressedRecordIDs` runs `failures` for a
 * candidate and a baseline on small subsets and compares the two maps key by key. That comparison
 * needs the same fault to give the same key in both runs, so record order, equality and hash have
 * to agree.
 */
#include "layout/LayoutGeometryVerification.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "model/DisplayPlacementGeometry.h"
#include "model/Hashing.h"
#include "windows/WindowFrameTolerance.h"

namespace quorvane {
namespace {

using Verification = LayoutGeometryVerification;
using Axis = Verification::SeparatingAxis;
using Key = Verification::FailureKey;

// Comparisons between planned values allow this much for rounding in arithmetic.
constexpr double kBoundTolerance = 0.001;
// Frames are in X pixels at every display scale (the scale sizes only gaps and margins), and the server
// keeps a window's origin and size in whole pixels: an edge the plan put between pixels lands up to one
// pixel away. Every comparison of a window's frame against a bound allows that pixel.
constexpr double kDevicePixel = 1;
// Comes to 1.001: with a usable left edge at 100, a window at 99 passes and one at 98.9 fails.
constexpr double kFrameTolerance = kDevicePixel + kBoundTolerance;
// Neighbours may end up this much further apart than the gap.
constexpr double kExcessTolerance = 1;
// A window this much smaller than planned (exclusive) still counts as filling its tile.
constexpr double kVerificationSizeSlack = 24;

constexpr std::array<Axis, 4> kAxes = {Axis::firstLeftOfSecond, Axis::secondLeftOfFirst,
                                       Axis::firstAboveSecond, Axis::secondAboveFirst};

// Signed distance from the far edge of one rectangle to the near edge of the other, negative when
// they are not apart on that side. With a spanning x 0 to 100 and b 110 to 200,
// `firstLeftOfSecond` gives 10 and `secondLeftOfFirst` gives -200.
double separation(Axis axis, const Rect& a, const Rect& b) {
    switch (axis) {
        case Axis::firstLeftOfSecond:
            return b.minX() - a.maxX();
        case Axis::secondLeftOfFirst:
            return a.minX() - b.maxX();
        case Axis::firstAboveSecond:
            return b.minY() - a.maxY();
        case Axis::secondAboveFirst:
            return a.minY() - b.maxY();
    }
    return 0;
}

// The actual frame, stretched to the planned far edges when the window stopped short of them at its
// application's size step.
Rect effectiveFrame(const Rect& actual, const Rect& planned) {
    if (!frameMatchesAllowingSizeSlack(actual, planned, kVerificationSizeSlack)) return actual;
    // Only the far edges move, and never inwards. A window planned at 0 to 500 that stopped at 490
    // is treated as ending at 500, so its distance to a neighbour at 510 counts as 10 instead of
    // 20.
    return Rect(actual.minX(), actual.minY(), std::max(actual.maxX(), planned.maxX()) - actual.minX(),
                std::max(actual.maxY(), planned.maxY()) - actual.minY());
}

// One tile placement with its frame under test.
struct Tested {
    // Points into the plan's placement list, so it must not outlive the plans being tested.
    const LayoutPlacement* placement;
    std::optional<Rect> frame;  // present and valid
};

// The tolerance only decides whether a rule is broken; the magnitude is measured from the bound
// itself. A window at x 97 in a usable frame starting at 100 records 3, not 1.999. One window can
// break several rules, each under its own key.
void testPlacement(const LayoutPlacement& placement, const Rect& f, const DisplayLayoutPlan& plan,
                   const Rect& u, Verification::Failures& failures) {
    using Invariant = Verification::PlacementInvariant;
    const auto fail = [&](Invariant invariant, double magnitude) {
        failures[Key::placement(placement.recordID, invariant)] = magnitude;
    };
    if (f.minX() < u.minX() - kFrameTolerance) fail(Invariant::leftContainment, u.minX() - f.minX());
    if (f.maxX() > u.maxX() + kFrameTolerance) fail(Invariant::rightContainment, f.maxX() - u.maxX());
    if (f.minY() < u.minY() - kFrameTolerance) fail(Invariant::topContainment, u.minY() - f.minY());
    if (f.maxY() > u.maxY() + kFrameTolerance) fail(Invariant::bottomContainment, f.maxY() - u.maxY());
    // Minimum sizes are looked up by window, while the failures are recorded by record.
    const auto bound = plan.negotiatedBounds.find(placement.windowID);
    const Size minimum = bound == plan.negotiatedBounds.end() ? Size{} : bound->second;
    if (f.size.width < minimum.width - kFrameTolerance)
        fail(Invariant::minimumWidth, minimum.width - f.size.width);
    if (f.size.height < minimum.height - kFrameTolerance)
        fail(Invariant::minimumHeight, minimum.height - f.size.height);
}

// Two windows pass when at least one axis of the plan's separation still holds. Only when none
// holds is the fault on each of those axes recorded.
void testPair(const Tested& first, const Tested& second, double gap, Verification::Failures& failures) {
    // The record with the smaller UUID text comes first; byte order equals text order.
    const bool swap = second.placement->recordID < first.placement->recordID;
    // The order also fixes what the axis means: swapping the two windows turns `firstLeftOfSecond`
    // into `secondLeftOfFirst`. Without a fixed order the same fault could get different keys in
    // two runs, and `regressedRecordIDs` would take it for a new one.
    const Tested& a = swap ? second : first;
    const Tested& b = swap ? first : second;
    const Rect& plannedA = a.placement->frame;
    const Rect& plannedB = b.placement->frame;
    const Rect effectiveA = effectiveFrame(*a.frame, plannedA);
    const Rect effectiveB = effectiveFrame(*b.frame, plannedB);

    // The axes along which the plan keeps the two windows at least a gap apart.
    struct Separations {
        Axis axis;
        // Between the frames as they are; decides whether the windows are too close.
        double actual;
        // Between the stretched frames; decides only whether neighbours are too far apart, so a
        // window that stopped at its size step is not blamed for the space it leaves.
        double effective;
        bool neighbours;  // planned exactly a gap apart
    };
    std::vector<Separations> candidates;
    for (Axis axis : kAxes) {
        const double planned = separation(axis, plannedA, plannedB);
        // With a gap of 10, tiles at x 0 to 500 and 510 to 1000 in one row keep
        // `firstLeftOfSecond` (10) and drop `secondLeftOfFirst` (-1000). The negated comparison
        // also drops a distance that is not a number.
        if (!(planned >= gap - kBoundTolerance)) continue;
        candidates.push_back({axis, separation(axis, *a.frame, *b.frame),
                              separation(axis, effectiveA, effectiveB),
                              std::abs(planned - gap) <= kBoundTolerance});
    }
    const WindowRecordID& recordA = a.placement->recordID;
    const WindowRecordID& recordB = b.placement->recordID;
    // Here the plan itself puts the tiles closer than the gap on every side, so there is no
    // separation to hold the frames to. The 1 is a marker, not a distance.
    if (candidates.empty()) {
        failures[Key::relationshipWithoutSeparatingAxis(recordA, recordB)] = 1;
        return;
    }
    // With a gap of 10, neighbours pass when the actual distance is at least 8.999 and the
    // stretched one at most 11. Windows planned further apart than the gap have no upper limit.
    const auto satisfied = [&](const Separations& s) {
        return s.actual >= gap - kFrameTolerance && (!s.neighbours || s.effective <= gap + kExcessTolerance);
    };
    // Tiles in opposite corners of a grid are apart both horizontally and vertically; keeping
    // either separation is enough to stop them from colliding.
    if (std::ranges::any_of(candidates, satisfied)) return;
    for (const Separations& s : candidates) {
        if (s.actual < gap - kFrameTolerance) {
            // Measured from the full gap: with a gap of 10 and an actual distance of 4 this
            // records 6.
            failures[Key::relationship(recordA, recordB,
                                       Verification::RelationshipInvariant::separationTooSmall(s.axis))] =
                std::max(0.0, gap - s.actual);
        } else if (s.neighbours && s.effective > gap + kExcessTolerance) {
            // Measured from the gap plus its allowance: with a gap of 10 and a stretched distance
            // of 15 this records 4.
            failures[Key::relationship(recordA, recordB,
                                       Verification::RelationshipInvariant::separationTooLarge(s.axis))] =
                std::max(0.0, s.effective - gap - kExcessTolerance);
        }
    }
}

}  // namespace

std::unordered_set<WindowRecordID> LayoutGeometryVerification::FailureKey::recordIDs() const {
    // `second` is left default in a placement key, so returning it would name a record that has no
    // part in the failure.
    if (kind == Kind::placement) return {first};
    return {first, second};
}

// Fields that the key's kind does not use are ignored, even if they differ.
bool operator==(const LayoutGeometryVerification::FailureKey& a,
                const LayoutGeometryVerification::FailureKey& b) {
    if (a.kind != b.kind || a.first != b.first) return false;
    switch (a.kind) {
        case Key::Kind::placement:
            return a.placementInvariant == b.placementInvariant;
        case Key::Kind::relationship:
            return a.second == b.second && a.relationshipInvariant == b.relationshipInvariant;
        case Key::Kind::relationshipWithoutSeparatingAxis:
            return a.second == b.second;
    }
    return false;
}

// Mixes in the same fields that equality compares for each kind. A field added here but not there
// could give equal keys different hashes, and lookups would miss them.
std::size_t LayoutGeometryVerification::FailureKeyHash::operator()(const FailureKey& key) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, key.kind);
    hashCombine(seed, key.first);
    switch (key.kind) {
        case Key::Kind::placement:
            hashCombine(seed, key.placementInvariant);
            break;
        case Key::Kind::relationship:
            hashCombine(seed, key.second);
            hashCombine(seed, key.relationshipInvariant.kind);
            hashCombine(seed, key.relationshipInvariant.axis);
            break;
        case Key::Kind::relationshipWithoutSeparatingAxis:
            hashCombine(seed, key.second);
            break;
    }
    return seed;
}

LayoutGeometryVerification::Failures LayoutGeometryVerification::failures(
    const std::vector<DisplayLayoutPlan>& displayPlans, const Frames& frames) {
    Failures result;
    for (const DisplayLayoutPlan& plan : displayPlans) {
        // These plans are passed over without a test, so an empty result says nothing about their
        // windows.
        if (plan.effectivePreset == LayoutPreset::freeform || plan.effectivePreset == LayoutPreset::focus ||
            !plan.usableFrame)
            continue;
        const Rect& usable = *plan.usableFrame;
        const double gap = plan.innerGap.value_or(0);
        std::vector<Tested> tested;
        for (const LayoutPlacement& placement : plan.placements) {
            if (placement.kind != LayoutPlacement::Kind::tile) continue;
            const auto found = frames.find(placement.windowID);
            // A window without a usable frame gets this one failure and no containment, size or
            // pair test, since there is nothing to measure.
            if (found == frames.end() || !DisplayPlacementGeometry::isValidFrame(found->second)) {
                result[Key::placement(placement.recordID, PlacementInvariant::invalidFrame)] = 1;
                tested.push_back({&placement, std::nullopt});
                continue;
            }
            testPlacement(placement, found->second, plan, usable, result);
            tested.push_back({&placement, found->second});
        }
        // Visits each pair of one display plan once. Tiles of different display plans are not
        // compared with each other.
        for (std::size_t i = 0; i < tested.size(); ++i) {
            if (!tested[i].frame) continue;
            for (std::size_t j = i + 1; j < tested.size(); ++j) {
                if (tested[j].frame) testPair(tested[i], tested[j], gap, result);
            }
        }
    }
    return result;
}

std::unordered_set<WindowRecordID> LayoutGeometryVerification::failingRecordIDs(
    const std::vector<DisplayLayoutPlan>& displayPlans, const Frames& frames) {
    std::unordered_set<WindowRecordID> records;
    // A pair failure adds both of its windows, as the key does not say which of them is at fault.
    for (const auto& [key, magnitude] : failures(displayPlans, frames)) records.merge(key.recordIDs());
    return records;
}

// A record counts as regressed when the candidate has a failure that the baseline lacks, or has
// the same one with a larger magnitude. Faults that are equal or smaller than before are accepted,
// so the candidate need not be perfect. The number of runs grows with the square of the placements
// on a display.
std::unordered_set<WindowRecordID> LayoutGeometryVerification::regressedRecordIDs(
    const LayoutPlan& candidatePlan, const Frames& candidateFrames, const LayoutPlan& baselinePlan,
    const Frames& baselineFrames) {
    std::unordered_set<WindowRecordID> regressed;
    for (const DisplayLayoutPlan& display : candidatePlan.displays) {
        const std::vector<LayoutPlacement>& placements = display.placements;
        for (std::size_t i = 0; i < placements.size(); ++i) {
            // Starting at i makes the first subset a single record, because the set drops the
            // duplicate; the later ones hold a pair.
            for (std::size_t j = i; j < placements.size(); ++j) {
                const std::unordered_set<WindowRecordID> ids{placements[i].recordID, placements[j].recordID};
                const Failures now = failures(candidatePlan.restricted(ids).displays, candidateFrames);
                if (now.empty()) continue;
                const Failures before = failures(baselinePlan.restricted(ids).displays, baselineFrames);
                for (const auto& [key, magnitude] : now) {
                    const auto earlier = before.find(key);
                    // A left overhang that grows from 3 to 5 is a regression, one that shrinks
                    // from 5 to 3 is not. A fault that changes its kind, such as too close
                    // becoming too far apart, has a new key and counts as a regression whatever
                    // its size.
                    if (earlier == before.end() || magnitude > earlier->second + kBoundTolerance)
                        regressed.merge(key.recordIDs());
                }
            }
        }
    }
    return regressed;
}

}  // namespace quorvane
