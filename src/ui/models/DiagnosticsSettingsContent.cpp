#include "ui/models/DiagnosticsSettingsContent.h"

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

}  // namespace quorvane
