#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/DisplayTopology.h"
#include "model/DisplayPlacementGeometry.h"
#include "model/DisplayPlacementState.h"
#include "model/LayoutPlan.h"
#include "model/PersistedWindowRecord.h"
#include "model/ProjectID.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/Timestamp.h"
#include "model/WindowDescriptor.h"
#include "model/WindowEligibilityPolicy.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "platform/Geometry.h"
#include "platform/Uuid.h"

// One display-recovery planning pass: its input per window record, and where the pass puts each window on
// the settled displays. Plans live in memory only. Rectangles are in top-left space.
namespace quorvane {

// One window record as display recovery plans it.
struct DisplayRecoveryMember {
    WindowRecordID recordID;
    // Absent for a record assigned to no project.
    std::optional<ProjectID> projectID;
    // The live window bound to the record; absent while none is.
    std::optional<WindowAutomationMetadata> window;
    WindowLayoutOverride layoutOverride = WindowLayoutOverride::automatic;
    std::optional<Timestamp> lastFocusedAt;
    // Restoring this record's window failed earlier.
    bool restorationFailed = false;
    // The record's chosen working placement: the last resort when no other checkpoint applies.
    std::optional<DisplayPlacementCheckpoint> sourceCheckpoint;

    friend bool operator==(const DisplayRecoveryMember&, const DisplayRecoveryMember&) = default;
};

// Which saved display arrangement a plan follows. Build with the named constructors; equality compares the
// case and, for `exact`, the arrangement.
struct DisplayArrangementSelection {
    enum class Kind {
        exact,               // arrangementID: the one saved arrangement of the current topology
        workingState,        // the caller asked for the working state
        noExactMatch,        // no saved arrangement has the current topology
        unresolvedTopology,  // issues, no topology key, or a mirrored key
        ambiguousMatch,      // two or more saved arrangements have the current topology
    };

    Kind kind = Kind::noExactMatch;
    Uuid arrangementID;

    static DisplayArrangementSelection exact(Uuid id) { return {Kind::exact, id}; }
    static DisplayArrangementSelection of(Kind kind) { return {kind, {}}; }

    friend bool operator==(const DisplayArrangementSelection& a, const DisplayArrangementSelection& b) {
        return a.kind == b.kind && (a.kind != Kind::exact || a.arrangementID == b.arrangementID);
    }
};

// The display chosen for one record.
struct DisplayRecoveryDestination {
    enum class Reason {
        intended,            // the checkpoint's display is connected
        projectDefault,      // no checkpoint; the project's default display is connected
        currentDisplay,      // no checkpoint or default; the display the window overlaps most
        configuredFallback,  // the project's fallback display
        builtInFallback,     // the first built-in display
        primaryFallback,     // the first primary display
        stableFallback,      // the first identified display in display order
    };

    WindowRecordID recordID;
    LayoutDisplay display;
    // The checkpoint's intended display; for projectDefault the project's default display.
    std::optional<DisplayIdentityID> intendedDisplayID;
    Reason reason = Reason::intended;
    // The checkpoint the destination and frame come from; absent when placed from the live frame.
    std::optional<DisplayPlacementCheckpoint> source;

    friend bool operator==(const DisplayRecoveryDestination&, const DisplayRecoveryDestination&) = default;
};

// One frame to apply.
struct DisplayRecoveryPlacement {
    enum class Kind {
        tile,          // a tile of the project's layout plan
        freeform,      // the saved or relocated frame on the destination
        floating,      // as freeform, for a window whose layout decision is floating
        positionOnly,  // the window cannot be resized: only its position changes
    };

    WindowRecordID recordID;
    WindowIdentifier windowID;
    // The destination display's number.
    std::uint32_t displayID = 0;
    Rect frame;
    Kind kind = Kind::freeform;

    friend bool operator==(const DisplayRecoveryPlacement&, const DisplayRecoveryPlacement&) = default;
};

// Why a record is left out. Build with the named constructors; equality compares the case and only the
// payload that case carries.
struct DisplayRecoveryExclusionReason {
    enum class Kind {
        safety,                    // exclusion: the window fails an eligibility rule
        geometry,                  // geometryFailure: no usable frame on the destination
        layout,                    // layoutReason: the layout plan left the tiled window out
        unassigned,                // the record belongs to no project
        inactiveProject,           // the record belongs to another project
        pendingBinding,            // no live window is bound to the record
        restorationFailed,         // an earlier restoration failed
        unresolvedCurrentDisplay,  // no destination can be chosen
    };

    Kind kind = Kind::unassigned;
    WindowEligibilityExclusion exclusion;
    DisplayPlacementGeometry::Failure geometryFailure = DisplayPlacementGeometry::Failure::invalidGeometry;
    LayoutExclusionReason layoutReason;

    static DisplayRecoveryExclusionReason safety(WindowEligibilityExclusion why) {
        DisplayRecoveryExclusionReason reason = of(Kind::safety);
        reason.exclusion = why;
        return reason;
    }
    static DisplayRecoveryExclusionReason geometry(DisplayPlacementGeometry::Failure why) {
        DisplayRecoveryExclusionReason reason = of(Kind::geometry);
        reason.geometryFailure = why;
        return reason;
    }
    static DisplayRecoveryExclusionReason layout(LayoutExclusionReason why) {
        DisplayRecoveryExclusionReason reason = of(Kind::layout);
        reason.layoutReason = std::move(why);
        return reason;
    }
    static DisplayRecoveryExclusionReason of(Kind kind) {
        DisplayRecoveryExclusionReason reason;
        reason.kind = kind;
        return reason;
    }

    // The case name, then the payload's description in parentheses, e.g.
    // "safety(cannotResize(unknown))".
    std::string description() const;

    friend bool operator==(const DisplayRecoveryExclusionReason& a, const DisplayRecoveryExclusionReason& b);
};

struct DisplayRecoveryExclusion {
    WindowRecordID recordID;
    DisplayRecoveryExclusionReason reason;

    friend bool operator==(const DisplayRecoveryExclusion&, const DisplayRecoveryExclusion&) = default;
};

// The result of one planning pass.
struct DisplayRecoveryPlan {
    // Why display recovery could not plan. Build with the named constructors.
    struct Failure {
        enum class Kind {
            layout,  // layoutFailure: the layout plan of the tiled windows failed
            unsupportedTopology,
            invalidConfiguration,
            duplicateMemberIdentity,
            invalidPlacementState,
            ambiguousArrangement,
        };

        Kind kind = Kind::unsupportedTopology;
        LayoutPlanFailure layoutFailure = LayoutPlanFailure::invalidConfiguration;  // layout only

        static Failure layout(LayoutPlanFailure why) { return {Kind::layout, why}; }
        static Failure of(Kind kind) { return {kind, LayoutPlanFailure::invalidConfiguration}; }

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.kind == b.kind && (a.kind != Kind::layout || a.layoutFailure == b.layoutFailure);
        }
    };

    DisplayTopologySnapshot topology{};
    // The configuration in force: the given one, or the exact arrangement's layout for the project with the
    // given member order.
    ProjectLayoutConfiguration configuration{};
    DisplayArrangementSelection selection{};
    // In the planner's member order; at most one placement and one exclusion per record, never both.
    std::vector<DisplayRecoveryDestination> destinations{};
    std::vector<DisplayRecoveryPlacement> placements{};
    std::vector<DisplayRecoveryExclusion> exclusions{};
    // The tiled windows' layout; absent when planning stopped before tiling.
    std::optional<LayoutPlan> layout{};
    // Present when the plan is unusable; `placements` is then empty.
    std::optional<Failure> failure{};

    friend bool operator==(const DisplayRecoveryPlan&, const DisplayRecoveryPlan&) = default;
};

}  // namespace quorvane
