#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "model/DisplayIdentity.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/Timestamp.h"
#include "model/WindowDescriptor.h"
#include "model/WindowEligibilityPolicy.h"
#include "model/WindowIdentifier.h"
#include "model/WindowMembership.h"
#include "model/WindowRecordID.h"
#include "platform/Geometry.h"

// The layout plan of a project and the values it is built from. Every rectangle is in global
// top-left coordinates (origin at the primary display's top-left corner, y growing downward), in
// points. Equalities compare every field exactly, rectangles included.
namespace quorvane {

class LayoutSizeConstraints;

// One connected display as the planner sees it.
struct LayoutDisplay {
    // The display number the platform gives the screen.
    std::uint32_t id = 0;
    Rect frame;
    // The part not covered by panels and docks; inside `frame` in a plannable display list.
    Rect visibleFrame;
    std::optional<DisplayIdentityID> identityID;
    // How many pixels a point of the layout's gaps and margins takes on this display.
    double scale = 1;

    // Identified displays first, by identity text; then the others by number.
    static bool planOrder(const LayoutDisplay& first, const LayoutDisplay& second);

    // The area the outer margins (in points) leave inside the visible frame; may fail the frame test.
    Rect usableFrame(const LayoutMargins& margins) const;

    friend bool operator==(const LayoutDisplay&, const LayoutDisplay&) = default;
};

// Where one window goes.
struct LayoutPlacement {
    enum class Kind {
        tile,                 // computed by the tiling or the size negotiation
        freeformRestoration,  // the member's own freeform frame, restored unchanged
    };

    WindowRecordID recordID;
    WindowIdentifier windowID;
    Rect frame;
    Kind kind = Kind::tile;

    friend bool operator==(const LayoutPlacement&, const LayoutPlacement&) = default;
};

// One window of the project, as the caller hands it to the planner.
struct LayoutMember {
    WindowRecordID recordID;
    WindowAutomationMetadata window;
    WindowLayoutOverride layoutOverride = WindowLayoutOverride::automatic;
    std::optional<Rect> freeformFrame;
    // Decides the primary window among equals.
    std::optional<Timestamp> lastFocusedAt;
    // An earlier restoration of this window failed; the member is excluded.
    bool restorationFailed = false;
    // The display chosen by the caller; absent: the display the window overlaps most.
    std::optional<std::uint32_t> destinationDisplayID;

    friend bool operator==(const LayoutMember&, const LayoutMember&) = default;
};

// Why a member got no placement. Build with the named constructors; equality compares the case and
// only the payload that case carries.
struct LayoutExclusionReason {
    enum class Kind {
        safety,                // exclusion: the eligibility policy keeps the window out of layouts
        floating,              // floatingReason: the window floats and the preset is not freeform
        displayRecovery,       // displayRecoveryReason: display recovery left the window out
        restorationFailed,     // the member's restoration failed earlier
        offscreen,             // no chosen display and no overlap with any display
        missingFreeformFrame,  // freeform, not passive, no freeform frame
        invalidFreeformFrame,  // freeform, not passive, the freeform frame fails the frame test
        passiveFreeform,       // freeform under the passive intent
        insufficientSpace,     // no room on the member's display
        missingDestination,    // the chosen display is not among the displays
    };

    Kind kind = Kind::insufficientSpace;
    WindowEligibilityExclusion exclusion;
    WindowLayoutDecision::Reason floatingReason = WindowLayoutDecision::Reason::automatic;
    std::string displayRecoveryReason;

    static LayoutExclusionReason safety(WindowEligibilityExclusion why) {
        return {Kind::safety, why, {}, {}};
    }
    static LayoutExclusionReason floating(WindowLayoutDecision::Reason why) {
        return {Kind::floating, {}, why, {}};
    }
    static LayoutExclusionReason displayRecovery(std::string why) {
        return {Kind::displayRecovery, {}, {}, std::move(why)};
    }
    static LayoutExclusionReason restorationFailed() { return of(Kind::restorationFailed); }
    static LayoutExclusionReason offscreen() { return of(Kind::offscreen); }
    static LayoutExclusionReason missingFreeformFrame() { return of(Kind::missingFreeformFrame); }
    static LayoutExclusionReason invalidFreeformFrame() { return of(Kind::invalidFreeformFrame); }
    static LayoutExclusionReason passiveFreeform() { return of(Kind::passiveFreeform); }
    static LayoutExclusionReason insufficientSpace() { return of(Kind::insufficientSpace); }
    static LayoutExclusionReason missingDestination() { return of(Kind::missingDestination); }

    friend bool operator==(const LayoutExclusionReason& a, const LayoutExclusionReason& b);

private:
    static LayoutExclusionReason of(Kind kind) { return {kind, {}, {}, {}}; }
};

// A member without a placement.
struct LayoutExclusion {
    WindowRecordID recordID;
    LayoutExclusionReason reason;

    friend bool operator==(const LayoutExclusion&, const LayoutExclusion&) = default;
};

// Why the planner's inputs are unusable.
enum class LayoutPlanFailure {
    invalidConfiguration,      // the configuration fails validation, or its member order repeats a record
    duplicateMemberIdentity,   // two members share a record or a window
    duplicateDisplayIdentity,  // two displays share a number, or two identified displays an identity
    invalidDisplayGeometry,    // a display frame is invalid or does not contain its visible frame
};

// Why a layout is computed. The planner treats projectSwitch and reapply alike.
enum class LayoutApplicationIntent { passive, projectSwitch, reapply };

// The caller's view of the focused window, read only by the focus preset: absent when the caller has no
// focus information; present but empty when it looked and found no single focused window.
using LayoutFocusHint = std::optional<std::optional<WindowIdentifier>>;

// The part of a plan for one display.
struct DisplayLayoutPlan {
    LayoutDisplay display;
    // The area tiles may occupy; absent for freeform entries and when the area is not a valid frame.
    std::optional<Rect> usableFrame;
    // The preset that produced `placements`: the requested one, grid after a negotiation fallback,
    // freeform for freeform entries.
    LayoutPreset effectivePreset = LayoutPreset::freeform;
    // The negotiation fell back to a grid from split (or from masterAndStack); a later negotiation starts
    // from that preset again.
    bool usedSplitOverflowFallback = false;
    bool usedStackOverflowFallback = false;
    // First in the tile order of split and masterAndStack; absent for freeform entries.
    std::optional<WindowRecordID> primaryRecordID;
    // The window focused last on this display (focus preset, not passive).
    std::optional<WindowRecordID> focusLastRecordID;
    // In tile order.
    std::vector<LayoutPlacement> placements;
    bool hasInsufficientSpace = false;
    // Members the negotiation found no room for.
    std::vector<WindowRecordID> overflowRecordIDs;
    bool hasUnknownConstraints = true;
    // The negotiation could try every subset of its candidates (at most 12).
    bool packingIsExhaustive = true;
    std::optional<double> preferredRatio;
    // The learned minimum the negotiation used for each candidate that has one.
    std::unordered_map<WindowIdentifier, Size> negotiatedBounds;
    std::optional<double> innerGap;
    // Every member on the whole usable frame, handed to the negotiation when equal tiles had no room.
    std::optional<std::vector<LayoutPlacement>> candidatePlacements;

    // Refits the entry to the learned sizes; overflow exclusions are appended to `exclusions`.
    DisplayLayoutPlan negotiated(const LayoutSizeConstraints& constraints,
                                 std::vector<LayoutExclusion>& exclusions) const;

    friend bool operator==(const DisplayLayoutPlan&, const DisplayLayoutPlan&) = default;
};

// The layout of one project over all displays.
struct LayoutPlan {
    ProjectID projectID;
    LayoutPreset requestedPreset = LayoutPreset::freeform;
    // One entry per display that received at least one member, in display order.
    std::vector<DisplayLayoutPlan> displays;
    // One entry per member without a placement, in member order.
    std::vector<LayoutExclusion> exclusions;
    // Present when the inputs are unusable; `displays` and `exclusions` are then empty.
    std::optional<LayoutPlanFailure> failure;

    // The planner: a pure function of its arguments that never throws; unusable inputs give a plan
    // whose `failure` is set.
    static LayoutPlan make(
        const std::vector<LayoutMember>& members, const ProjectLayoutConfiguration& configuration,
        const std::vector<LayoutDisplay>& displays,
        const std::unordered_map<std::uint32_t, WindowRecordID>& primariesByDisplayID,
        const std::unordered_map<DisplayIdentityID, WindowRecordID>& primariesByDisplayIdentity,
        LayoutApplicationIntent intent, const LayoutFocusHint& focusHint,
        const WindowEligibilityPolicy& eligibility);

    // The primary window of one display's members (in member order, never empty).
    static WindowRecordID primaryRecordID(const std::vector<LayoutMember>& members,
                                          const ProjectLayoutConfiguration& configuration,
                                          const std::optional<WindowRecordID>& previousPrimary,
                                          const LayoutFocusHint& focusHint);

    // One tile per position present in both lists.
    static std::vector<LayoutPlacement> tilePlacements(const std::vector<LayoutMember>& members,
                                                       const std::vector<Rect>& frames);

    // Every display entry refitted to the learned sizes; insufficientSpace exclusions of the negotiated
    // records are replaced by the current overflow.
    LayoutPlan negotiated(const LayoutSizeConstraints& constraints) const;

    // A copy whose display entries keep only the placements of the given records (entries that lose
    // every placement stay).
    LayoutPlan restricted(const std::unordered_set<WindowRecordID>& recordIDs) const;

    friend bool operator==(const LayoutPlan&, const LayoutPlan&) = default;
};

}  // namespace quorvane
