#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "display/DisplayRecoveryPlan.h"
#include "layout/ProjectLayoutResult.h"
#include "model/LayoutPlan.h"
#include "model/VirtualProject.h"

// What the layout diagnostics show: a summary of the newest layout pass and, per kept pass, its summary,
// display notes and window lines. Every text, style and colour is decided here; the view only binds.
namespace quorvane {

struct LayoutDiagnosticsLine {
    enum class Style { callout, caption, monospacedCaption, monospacedCaption2 };
    enum class Tone { standard, primary, secondary, orange };

    std::string text;
    Style style = Style::caption;
    Tone tone = Tone::standard;
    bool selectable = false;

    friend bool operator==(const LayoutDiagnosticsLine&, const LayoutDiagnosticsLine&) = default;
};

// The view's fixed frame around the pass entries.
struct LayoutDiagnosticsContent {
    // The newest pass's summary; absent before the first pass.
    std::optional<LayoutDiagnosticsLine> summary;
    std::string groupTitle;
    bool clearEnabled = false;
    // Shown while no pass is kept.
    std::optional<std::string> emptyText;
    std::size_t passCount = 0;

    friend bool operator==(const LayoutDiagnosticsContent&, const LayoutDiagnosticsContent&) = default;
};

struct LayoutDiagnosticsModel {
    static constexpr const char* caption =
        "Last 100 layout passes. Skips are explained; failed or stale frames are never retried continuously.";
    static constexpr const char* clearTitle = "Clear layout results";
    static constexpr const char* emptyPassList = "No completed layout pass yet.";
    // The scroll area holding the pass entries grows to at most this height (points).
    static constexpr int maximumListHeight = 250;

    static LayoutDiagnosticsContent content(const std::optional<ProjectLayoutResult>& lastResult,
                                            const std::vector<ProjectLayoutResult>& results,
                                            const std::vector<VirtualProject>& projects);

    // "<time> · <project> · <preset> · <status>: <n> applied, <n> skipped, <n> failures/stale · <ms> ms".
    static std::string passSummary(const ProjectLayoutResult& result,
                                   const std::vector<VirtualProject>& projects);

    // The overflow fallback and no-room notes of one display, in that order.
    static std::vector<LayoutDiagnosticsLine> displayPlanNotes(const DisplayLayoutPlan& display);

    // Every line of one pass entry, top to bottom.
    static std::vector<LayoutDiagnosticsLine> passEntry(const ProjectLayoutResult& result,
                                                        const std::vector<VirtualProject>& projects);

    // "(x, y, width, height)", each number in its shortest exact text with at least one fraction digit.
    static std::string frameText(const Rect& frame);
    // The case names the entries show for recovery selections and plan failures.
    static std::string enumerationText(const DisplayArrangementSelection& selection);
    static std::string enumerationText(const DisplayRecoveryPlan::Failure& failure);
    static std::string enumerationText(LayoutPlanFailure failure);
};

}  // namespace quorvane
