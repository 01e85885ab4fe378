#pragma once

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/LayoutPlan.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "platform/Geometry.h"

namespace quorvane {

// Checks that window frames realise the tiled part of a plan: every tiled window inside its display's
// usable frame and at least its negotiated minimum size, and every two tiled windows of one display a
// gap apart along the side where the plan put them next to each other. A frame may be one X pixel off
// any bound, as a window the server keeps on whole pixels is. Names what is wrong and by how much; moves
// nothing.
struct LayoutGeometryVerification {
    // A rule one window breaks on its own.
    enum class PlacementInvariant {
        invalidFrame,
        leftContainment,
        rightContainment,
        topContainment,
        bottomContainment,
        minimumWidth,
        minimumHeight,
    };

    // The side along which the first window A and the second window B are separated.
    enum class SeparatingAxis {
        firstLeftOfSecond,  // B.minX − A.maxX
        secondLeftOfFirst,  // A.minX − B.maxX
        firstAboveSecond,   // B.minY − A.maxY
        secondAboveFirst,   // A.minY − B.maxY
    };

    // Two windows too close or too far apart along an axis.
    struct RelationshipInvariant {
        enum class Kind { separationTooSmall, separationTooLarge };

        Kind kind = Kind::separationTooSmall;
        SeparatingAxis axis = SeparatingAxis::firstLeftOfSecond;

        static RelationshipInvariant separationTooSmall(SeparatingAxis along) {
            return {Kind::separationTooSmall, along};
        }
        static RelationshipInvariant separationTooLarge(SeparatingAxis along) {
            return {Kind::separationTooLarge, along};
        }

        friend bool operator==(const RelationshipInvariant&, const RelationshipInvariant&) = default;
    };

    // What failed. In the two-record cases the first record has the smaller UUID text (the earlier
    // placement when they are equal). Build with the named constructors; equality and hashing take the
    // case and the payload that case carries.
    struct FailureKey {
        enum class Kind {
            placement,                          // first, placementInvariant
            relationship,                       // first, second, relationshipInvariant
            relationshipWithoutSeparatingAxis,  // first, second: the plan keeps them apart along no axis
        };

        Kind kind = Kind::placement;
        WindowRecordID first;
        WindowRecordID second;
        PlacementInvariant placementInvariant = PlacementInvariant::invalidFrame;
        RelationshipInvariant relationshipInvariant;

        static FailureKey placement(WindowRecordID record, PlacementInvariant invariant) {
            return {Kind::placement, record, {}, invariant, {}};
        }
        static FailureKey relationship(WindowRecordID a, WindowRecordID b, RelationshipInvariant invariant) {
            return {Kind::relationship, a, b, {}, invariant};
        }
        static FailureKey relationshipWithoutSeparatingAxis(WindowRecordID a, WindowRecordID b) {
            return {Kind::relationshipWithoutSeparatingAxis, a, b, {}, {}};
        }

        // The one or two records the key names.
        std::unordered_set<WindowRecordID> recordIDs() const;

        friend bool operator==(const FailureKey& a, const FailureKey& b);
    };

    struct FailureKeyHash {
        std::size_t operator()(const FailureKey& key) const noexcept;
    };

    // Each failure with its magnitude in points (1 where there is no measure).
    using Failures = std::unordered_map<FailureKey, double, FailureKeyHash>;
    using Frames = std::unordered_map<WindowIdentifier, Rect>;

    LayoutGeometryVerification() = delete;

    // Tests the tile placements of every tiled entry with a usable frame against `frames` (observed or
    // planned, by window). Empty when the geometry holds.
    static Failures failures(const std::vector<DisplayLayoutPlan>& displayPlans, const Frames& frames);

    // The records of every failure.
    static std::unordered_set<WindowRecordID> failingRecordIDs(
        const std::vector<DisplayLayoutPlan>& displayPlans, const Frames& frames);

    // The records whose geometry the candidate makes worse than the baseline, tested one window and one
    // pair at a time.
    static std::unordered_set<WindowRecordID> regressedRecordIDs(const LayoutPlan& candidatePlan,
                                                                 const Frames& candidateFrames,
                                                                 const LayoutPlan& baselinePlan,
                                                                 const Frames& baselineFrames);
};

}  // namespace quorvane
