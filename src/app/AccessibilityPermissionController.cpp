#include "app/AccessibilityPermissionController.h"

#include <array>
#include <string>

#include "platform/AccessibilityTrustProviding.h"
#include "platform/LogCategories.h"

namespace quorvane {

namespace {

constexpr std::array<std::string_view, 4> rawValues{"unknown", "notTrusted", "requested", "trusted"};

}  // namespace

std::string_view AccessibilityPermissionController::rawValue(Status status) {
    return rawValues.at(static_cast<std::size_t>(status));
}

std::optional<AccessibilityPermissionController::Status> AccessibilityPermissionController::fromRawValue(
    std::string_view raw) {
    for (std::size_t index = 0; index < rawValues.size(); ++index)
        if (rawValues[index] == raw) return static_cast<Status>(index);
    return std::nullopt;
}

void AccessibilityPermissionController::refresh(std::string_view source) {
    update(client_.isTrusted(false) ? Status::trusted : Status::notTrusted, source);
}

void AccessibilityPermissionController::request() {
    logging::permissions().notice("Requesting Accessibility permission");
    update(client_.isTrusted(true) ? Status::trusted : Status::requested, "permission request");
}

void AccessibilityPermissionController::update(Status status, std::string_view source) {
    const Status old = status_.get();
    const std::string sourceText(source);
    if (old == status) {
        logging::permissions().debug("Accessibility trust unchanged at %{public}s, source: %{public}s",
                                     std::string(rawValue(status)), sourceText);
        return;
    }
    status_.set(status);
    if (onStatusChanged) onStatusChanged(status);
    logging::permissions().notice(
        "Accessibility trust changed from %{public}s to %{public}s, source: %{public}s",
        std::string(rawValue(old)), std::string(rawValue(status)), sourceText);
}

}  // namespace quorvane
