#include "ui/models/LayoutDiagnosticsModel.h"

#include <algorithm>

#include "layout/LayoutOutcomeText.h"
#include "model/CountText.h"
#include "model/LocalizedText.h"
#include "ui/models/DiagnosticNumberText.h"
#include "ui/models/LayoutPresetName.h"

namespace quorvane {

namespace {

using Line = LayoutDiagnosticsLine;
using Style = LayoutDiagnosticsLine::Style;
using Tone = LayoutDiagnosticsLine::Tone;
using OutcomeKind = ProjectLayoutWindowResult::Outcome::Kind;

std::size_t countOf(const ProjectLayoutResult& result, OutcomeKind kind) {
    return static_cast<std::size_t>(std::count_if(
        result.windows.begin(), result.windows.end(),
        [kind](const ProjectLayoutWindowResult& window) { return window.outcome.kind == kind; }));
}

}  // namespace

LayoutDiagnosticsContent LayoutDiagnosticsModel::content(const std::optional<ProjectLayoutResult>& lastResult,
                                                         const std::vector<ProjectLayoutResult>& results,
                                                         const std::vector<VirtualProject>& projects) {
    LayoutDiagnosticsContent content;
    if (lastResult)
        content.summary = Line{passSummary(*lastResult, projects), Style::callout,
                               lastResult->issueCount() != 0 ? Tone::orange : Tone::secondary, false};
    content.groupTitle = "Layout operations (" + std::to_string(results.size()) + ")";
    content.clearEnabled = !results.empty();
    if (results.empty()) content.emptyText = emptyPassList;
    content.passCount = results.size();
    return content;
}

std::string LayoutDiagnosticsModel::passSummary(const ProjectLayoutResult& result,
                                                const std::vector<VirtualProject>& projects) {
    const std::string time =
        localizedShortTime(result.completedAt.secondsSinceReferenceDate + WallTime::unixOffsetSeconds);
    const auto project = std::find_if(projects.begin(), projects.end(), [&result](const VirtualProject& p) {
        return p.id == result.plan.projectID;
    });
    const std::string projectName =
        project != projects.end() ? project->name : result.plan.projectID.rawValue;
    const std::size_t problems = result.issueCount();
    return time + " · " + projectName + " · " +
           std::string(layoutPresetDisplayName(result.plan.requestedPreset)) + " · " +
           (problems == 0 ? "Completed" : "Partial / failed") + ": " +
           std::to_string(countOf(result, OutcomeKind::applied)) + " applied, " +
           std::to_string(countOf(result, OutcomeKind::skipped) + result.unlistedSkips) + " skipped, " +
           countText(problems, "failure/stale", "failures/stale") + " · " +
           localizedDecimal(result.elapsedMilliseconds, 1) + " ms";
}

std::vector<LayoutDiagnosticsLine> LayoutDiagnosticsModel::displayPlanNotes(
    const DisplayLayoutPlan& display) {
    const std::string lead = "Display " + std::to_string(display.display.id) + ": ";
    const std::string grid(layoutPresetDisplayName(LayoutPreset::grid));
    std::vector<Line> notes;
    if (display.usedSplitOverflowFallback)
        notes.push_back(
            {lead + std::string(layoutPresetDisplayName(LayoutPreset::split)) + " overflow uses " + grid +
                 " for this pass; the windows do not fit in one row at the sizes their apps accept.",
             Style::caption, Tone::standard, false});
    if (display.usedStackOverflowFallback)
        notes.push_back(
            {lead + std::string(layoutPresetDisplayName(LayoutPreset::masterAndStack)) + " overflow uses " +
                 grid +
                 " for this pass; the windows do not fit beside the main window at the sizes their "
                 "apps accept.",
             Style::caption, Tone::standard, false});
    if (display.hasInsufficientSpace) {
        if (!display.placements.empty()) {
            const std::size_t left = display.overflowRecordIDs.size();
            notes.push_back({lead + "partial; " + countText(left, "window", "windows") +
                                 (left == 1 ? " did not fit at the size its app accepts and stays"
                                            : " did not fit at the sizes their apps accept and stay") +
                                 " outside the layout, moved only to free space, never onto the tiles.",
                             Style::caption, Tone::orange, false});
        } else
            notes.push_back({lead + "skipped; margins or gaps leave no positive tile area.", Style::caption,
                             Tone::orange, false});
    }
    return notes;
}

std::vector<LayoutDiagnosticsLine> LayoutDiagnosticsModel::passEntry(
    const ProjectLayoutResult& result, const std::vector<VirtualProject>& projects) {
    std::vector<Line> lines;
    lines.push_back({passSummary(result, projects), Style::callout,
                     result.issueCount() != 0 ? Tone::orange : Tone::primary, false});
    if (result.displayFailure) lines.push_back({*result.displayFailure, Style::caption, Tone::orange, false});
    if (result.displayPlan) {
        const DisplayRecoveryPlan& plan = *result.displayPlan;
        lines.push_back({"Display recovery: " + enumerationText(plan.selection) + " · " +
                             countText(plan.placements.size(), "planned target", "planned targets"),
                         Style::caption, Tone::standard, false});
        if (plan.failure)
            lines.push_back({"Display plan stopped: " + enumerationText(*plan.failure), Style::caption,
                             Tone::orange, false});
    }
    if (result.plan.failure)
        lines.push_back({"Plan could not be applied: " + enumerationText(*result.plan.failure) +
                             ". Check configuration and display geometry.",
                         Style::caption, Tone::orange, false});
    for (const DisplayLayoutPlan& display : result.plan.displays) {
        std::vector<Line> notes = displayPlanNotes(display);
        lines.insert(lines.end(), notes.begin(), notes.end());
    }
    for (const ProjectLayoutWindowResult& window : result.windows) {
        const bool failedGeometry = result.geometryFailures.contains(window.recordID);
        lines.push_back({"Record " + window.recordID.rawValue.uuidString() + " · " +
                             problemMessage(window, failedGeometry),
                         Style::monospacedCaption, Tone::standard, true});
        if (window.requestedFrame)
            lines.push_back({"Requested: " + frameText(*window.requestedFrame) + " · Observed: " +
                                 (window.observedFrame ? frameText(*window.observedFrame) : "unavailable"),
                             Style::monospacedCaption2, Tone::secondary, false});
        if (window.controlResult)
            for (const WindowControlStep& step : window.controlResult->steps)
                lines.push_back({summary(step), Style::monospacedCaption2, Tone::secondary, true});
    }
    return lines;
}

std::string LayoutDiagnosticsModel::frameText(const Rect& frame) {
    return diagnosticFrameText(frame);
}

std::string LayoutDiagnosticsModel::enumerationText(const DisplayArrangementSelection& selection) {
    using Kind = DisplayArrangementSelection::Kind;
    switch (selection.kind) {
        case Kind::exact:
            return "exact(" + selection.arrangementID.uuidString() + ")";
        case Kind::workingState:
            return "workingState";
        case Kind::noExactMatch:
            return "noExactMatch";
        case Kind::unresolvedTopology:
            return "unresolvedTopology";
        case Kind::ambiguousMatch:
            return "ambiguousMatch";
    }
    return {};
}

std::string LayoutDiagnosticsModel::enumerationText(const DisplayRecoveryPlan::Failure& failure) {
    using Kind = DisplayRecoveryPlan::Failure::Kind;
    switch (failure.kind) {
        case Kind::layout:
            return "layout(Quorvane.LayoutPlanFailure." + enumerationText(failure.layoutFailure) + ")";
        case Kind::unsupportedTopology:
            return "unsupportedTopology";
        case Kind::invalidConfiguration:
            return "invalidConfiguration";
        case Kind::duplicateMemberIdentity:
            return "duplicateMemberIdentity";
        case Kind::invalidPlacementState:
            return "invalidPlacementState";
        case Kind::ambiguousArrangement:
            return "ambiguousArrangement";
    }
    return {};
}

std::string LayoutDiagnosticsModel::enumerationText(LayoutPlanFailure failure) {
    switch (failure) {
        case LayoutPlanFailure::invalidConfiguration:
            return "invalidConfiguration";
        case LayoutPlanFailure::duplicateMemberIdentity:
            return "duplicateMemberIdentity";
        case LayoutPlanFailure::duplicateDisplayIdentity:
            return "duplicateDisplayIdentity";
        case LayoutPlanFailure::invalidDisplayGeometry:
            return "invalidDisplayGeometry";
    }
    return {};
}

}  // namespace quorvane
