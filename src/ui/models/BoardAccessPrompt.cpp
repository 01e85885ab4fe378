/*
 * Passes a manual trust check to the permission controller and picks the busy row's text.
 */
#include "ui/models/BoardAccessPrompt.h"

#include "app/AccessibilityPermissionController.h"

namespace quorvane {

void checkAccessibilityAgain(AccessibilityPermissionController& permission) {
    permission.refresh("user");
}

std::string busyStatusText(bool isSwitching) {
    return isSwitching ? "Switching projects…" : "Updating workspace…";
}

}  // namespace quorvane
