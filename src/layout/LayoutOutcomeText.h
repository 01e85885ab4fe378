#pragma once

#include <string>
#include <string_view>

#include "layout/ProjectLayoutResult.h"
#include "model/LayoutPlan.h"

// The sentences the layout diagnostics show for why a window stayed out of a layout and for what a
// layout pass did to each window.
namespace quorvane {

// One sentence per exclusion reason; a display recovery reason carries its own text.
std::string message(const LayoutExclusionReason& reason);

// A window that did not shrink to its place and was moved to lie inside its display's work area.
inline constexpr std::string_view kTooLargeForPlace =
    "Too large for its place: the app kept a larger size than its tile, so the window was moved inside the "
    "display\u2019s work area.";

// One sentence per case of a window that kept a larger size than its place; `movedInside` reads
// `kTooLargeForPlace`, `notMoved` the sentence of a failed frame.
std::string message(OversizedWindowOutcome outcome);

// One sentence per window outcome; skipped windows name their reason.
std::string outcomeMessage(const ProjectLayoutWindowResult& result);

// What went wrong with a window a layout pass counts as a problem: a stale or failed window reads its
// outcome; one whose frame failed the plan's geometry says so, whatever its outcome (never "verified").
std::string problemMessage(const ProjectLayoutWindowResult& result, bool failedGeometry);

}  // namespace quorvane
