#include <algorithm>

#include "store/ProjectStore.h"
#include "windows/WindowListRefresh.h"
#include "workspace/WorkspaceController.h"

// Routing of windows by the application rules.
namespace quorvane {

void sortWindowsForRouting(std::vector<WindowDescriptor>& windows) {
    std::stable_sort(windows.begin(), windows.end(),
                     [](const WindowDescriptor& a, const WindowDescriptor& b) {
                         if (a.processIdentifier != b.processIdentifier)
                             return a.processIdentifier < b.processIdentifier;
                         return a.id.accessibilityElementHash < b.id.accessibilityElementHash;
                     });
}

Task<void> WorkspaceController::routeWindows(std::vector<WindowDescriptor> windows, WindowRoutingTrigger,
                                             std::optional<WindowIdentifier>) {
    // The rules' decisions arrive with the assignment side of the controller; until then windows keep the
    // assignment they have.
    sortWindowsForRouting(windows);
    co_return;
}

Task<void> WorkspaceController::applyApplicationRules(WindowRoutingTrigger trigger,
                                                      std::optional<WindowIdentifier> focusedWindow) {
    const int generation = state_.runtimeGeneration.get();
    std::vector<WindowDescriptor> windows = co_await windowReconciler_.refreshWindows();
    if (!isRuntimeGenerationCurrent(generation)) co_return;
    if (hooks_.onRoutingSnapshot)
        co_await hooks_.onRoutingSnapshot(std::move(windows), trigger, focusedWindow);
    else
        co_await routeWindows(std::move(windows), trigger, focusedWindow);
    co_await applyLayout(LayoutApplicationIntent::reapply, {}, {}, std::nullopt);
}

}  // namespace quorvane
