#include "ui/models/DiagnosticsSettingsContent.h"

#include "model/CountText.h"

namespace quorvane {

std::string diagnosticsReadinessText(const AppRuntimeReadiness& readiness) {
    switch (readiness.kind) {
        case AppRuntimeReadiness::Kind::starting:
            return "Starting";
        case AppRuntimeReadiness::Kind::waitingForAccessibility:
            return "Quorvane needs a window manager";
        case AppRuntimeReadiness::Kind::ready:
            return "Ready";
        case AppRuntimeReadiness::Kind::paused:
            return "Automation is paused; explicit commands remain available";
        case AppRuntimeReadiness::Kind::stopped:
            return "Stopped";
        case AppRuntimeReadiness::Kind::degraded:
            return readiness.message;
    }
    return {};
}

std::optional<std::string> diagnosticsUnmatchedText(std::size_t unmatchedRecords) {
    if (unmatchedRecords == 0) return std::nullopt;
    return countText(static_cast<std::int64_t>(unmatchedRecords), "saved window", "saved windows") +
           " could not be matched to a live window. The details below say why.";
}

}  // namespace quorvane
