#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutResult.h"
#include "model/LayoutPlan.h"

// Builders for layout tests: records and windows numbered so that record n sorts before record n + 1.
namespace quorvane::layout_test {

// Names a table case by its `name` in test listings (bring in with `using layout_test::PrintTo;`).
template <class Case>
requires requires(const Case& c) {
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

inline WindowRecordID record(int n) {
    WindowRecordID id;
    id.rawValue.bytes[0] = static_cast<std::uint8_t>(n);
    id.rawValue.bytes[15] = 0x5A;
    return id;
}

inline WindowIdentifier window(int n) {
    return {1000 + n, static_cast<std::uint64_t>(0xA000 + n)};
}

inline Uuid lifetime(int n) {
    Uuid id;
    id.bytes[1] = static_cast<std::uint8_t>(n);
    return id;
}

inline DisplayIdentityID identity(int n) {
    DisplayIdentityID id;
    id.rawValue.bytes[0] = static_cast<std::uint8_t>(n);
    return id;
}

// A standard window that may be laid out.
inline WindowAutomationMetadata eligibleWindow(int n, Rect frame, std::string bundle = "com.example.editor") {
    WindowAutomationMetadata metadata;
    metadata.id = window(n);
    metadata.bundleIdentifier = std::move(bundle);
    metadata.hasPersistentBundleIdentifier = true;
    metadata.role = "AXWindow";
    metadata.subrole = "AXStandardWindow";
    metadata.frame = frame;
    metadata.visibility = WindowVisibility::visibleCandidate;
    metadata.fullScreen = WindowBooleanState::known(false);
    metadata.movable = WindowBooleanState::known(true);
    metadata.resizable = WindowBooleanState::known(true);
    return metadata;
}

inline LayoutMember member(int n, Rect frame = Rect(100, 100, 400, 300)) {
    LayoutMember result;
    result.recordID = record(n);
    result.window = eligibleWindow(n, frame);
    result.freeformFrame = frame;
    return result;
}

inline LayoutDisplay display(std::uint32_t id, Rect frame, std::optional<DisplayIdentityID> identityID = {}) {
    return {id, frame, frame, identityID};
}

// No margins or gap unless set, ratio 0.5.
inline ProjectLayoutConfiguration configuration(LayoutPreset preset, double gap = 0) {
    ProjectLayoutConfiguration result = ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"work"});
    result.preset = preset;
    result.ratio = 0.5;
    result.innerGap = gap;
    result.outerMargins = {};
    return result;
}

// A tiled display entry whose placements are the given tiles, as the planner builds it.
inline DisplayLayoutPlan tiledEntry(LayoutPreset preset, Rect usable, double gap,
                                    std::vector<LayoutPlacement> placements) {
    DisplayLayoutPlan entry;
    entry.display = display(1, usable);
    entry.usableFrame = usable;
    entry.effectivePreset = preset;
    entry.primaryRecordID = placements.empty() ? std::nullopt : std::optional(placements.front().recordID);
    entry.placements = std::move(placements);
    entry.preferredRatio = 0.5;
    entry.innerGap = gap;
    return entry;
}

inline LayoutPlacement tile(int n, Rect frame) {
    return {record(n), window(n), frame, LayoutPlacement::Kind::tile};
}

// A finished write whose window settled at `settled` after the layout asked for `requested`.
inline ProjectLayoutWindowResult settledResult(int n, ProjectLayoutWindowResult::Outcome outcome,
                                               Rect requested, Rect settled) {
    WindowControlResult control;
    control.windowID = window(n);
    control.succeeded = outcome.kind == ProjectLayoutWindowResult::Outcome::Kind::applied;
    control.steps = {{Uuid{}, "Write size", 0, "success", 1.0}};
    control.frameWriteEvidence = WindowFrameWriteEvidence{true, true, settled, true};
    return {record(n), outcome, control, requested, settled};
}

// Teaches the constraints a learned minimum (components above 4, or 0 for none) through a refused
// write: a 1-point tile that the window would not shrink to.
inline void teachMinimum(LayoutSizeConstraints& constraints, int n, Size minimum) {
    const Rect settled(0, 0, minimum.width > 0 ? minimum.width : 100,
                       minimum.height > 0 ? minimum.height : 100);
    const Rect requested(0, 0, minimum.width > 0 ? 1 : 100, minimum.height > 0 ? 1 : 100);
    constraints.recordEvidence(
        {settledResult(n, ProjectLayoutWindowResult::Outcome::failed(), requested, settled)},
        {tiledEntry(LayoutPreset::split, Rect(0, 0, 2000, 2000), 0, {tile(n, requested)})});
}

// Teaches a learned maximum through a refusal to grow to `request`.
inline void teachMaximum(LayoutSizeConstraints& constraints, int n, Size maximum, Size request) {
    const Rect settled(0, 0, maximum.width, maximum.height);
    const Rect requested(0, 0, request.width, request.height);
    constraints.recordEvidence(
        {settledResult(n, ProjectLayoutWindowResult::Outcome::failed(), requested, settled)},
        {tiledEntry(LayoutPreset::split, Rect(0, 0, 4000, 4000), 0, {tile(n, requested)})});
}

}  // namespace quorvane::layout_test
