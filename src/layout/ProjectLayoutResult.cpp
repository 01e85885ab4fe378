#include "layout/ProjectLayoutResult.h"

#include <algorithm>

namespace quorvane {

std::size_t ProjectLayoutResult::issueCount() const {
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    std::unordered_set<WindowRecordID> problems = geometryFailures;
    std::unordered_set<WindowRecordID> tooLarge;
    for (const ProjectLayoutWindowResult& window : windows) {
        if (window.outcome.kind == Kind::stale || window.outcome.kind == Kind::failed)
            problems.insert(window.recordID);
        if (window.tooLargeForPlace) tooLarge.insert(window.recordID);
    }
    const bool hasFailure = plan.failure.has_value() || (displayPlan && displayPlan->failure.has_value()) ||
                            displayFailure.has_value();
    // A display whose only windows without room kept a size larger than any place is no problem beyond
    // theirs: each of them already counts as its own failure.
    const auto crampedDisplays = std::ranges::count_if(plan.displays, [&](const DisplayLayoutPlan& display) {
        return display.hasInsufficientSpace &&
               (display.overflowRecordIDs.empty() ||
                !std::ranges::all_of(display.overflowRecordIDs, [&](const WindowRecordID& record) {
                    return tooLarge.contains(record);
                }));
    });
    const auto failedVisibility =
        std::ranges::count_if(visibilityResults, [](const WindowVisibilityResult& result) {
            return result.outcome == WindowVisibilityOutcome::failed;
        });
    return problems.size() + (hasFailure ? 1 : 0) + static_cast<std::size_t>(crampedDisplays) +
           static_cast<std::size_t>(failedVisibility);
}

}  // namespace quorvane
