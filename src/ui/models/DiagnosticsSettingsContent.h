#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "app/AppRuntimeReadiness.h"

namespace quorvane {

// The summary's detail line for the runtime's readiness.
std::string diagnosticsReadinessText(const AppRuntimeReadiness& readiness);

// The recovery group's warning while saved windows could not be matched; none while there are none.
std::optional<std::string> diagnosticsUnmatchedText(std::size_t unmatchedRecords);

// "Retry active project" needs admitted commands and no switch or assignment update in progress.
inline bool diagnosticsRetryEnabled(bool admitsExplicitCommands, bool isSwitching,
                                    bool isUpdatingAssignment) {
    return admitsExplicitCommands && !isSwitching && !isUpdatingAssignment;
}

// The diagnostics page's top row: two columns from 728 pt (2 × 352 + 24).
inline constexpr double diagnosticsColumnSpacing = 24;
inline constexpr double diagnosticsMinimumColumnWidth = 352;

}  // namespace quorvane
