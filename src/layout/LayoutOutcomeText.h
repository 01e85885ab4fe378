#pragma once

#include <string>

#include "layout/ProjectLayoutResult.h"
#include "model/LayoutPlan.h"

// The sentences the layout diagnostics show for why a window stayed out of a layout and for what a
// layout pass did to each window.
namespace quorvane {

// One sentence per exclusion reason; a display recovery reason carries its own text.
std::string message(const LayoutExclusionReason& reason);

// One sentence per window outcome; skipped windows name their reason.
std::string outcomeMessage(const ProjectLayoutWindowResult& result);

}  // namespace quorvane
