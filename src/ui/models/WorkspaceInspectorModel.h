#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AccessibilityPermissionController.h"
#include "async/Observable.h"
#include "display/DisplayDescriptor.h"
#include "model/ProjectID.h"
#include "platform/EventSubscription.h"

namespace quorvane {

class AppRuntimeController;
class DisplayEventObserving;
class MainExecutor;
class ScreenListing;
struct AppPlatform;
struct WorkspaceRecoveryState;

// The workspace inspector's own state and commands: the connected screens as last read, the last error of
// a command started from the page, the readiness test that gates the page's controls, project switches
// and the window scan. Everything else the page shows is read live from the runtime's controllers.
// Main thread; tasks it starts hold it weakly and do nothing once the page is gone.
class WorkspaceInspectorModel : public std::enable_shared_from_this<WorkspaceInspectorModel> {
public:
    // Trust, then finished start-up recovery, then a workspace that accepts requests.
    static bool runtimeIsReady(AccessibilityPermissionController::Status status,
                               const WorkspaceRecoveryState& recovery, bool acceptsRecoveryRequests);

    // Reads the screens and display changes of `platform`, which outlives the model.
    static std::shared_ptr<WorkspaceInspectorModel> make(AppRuntimeController& runtime,
                                                         AppPlatform& platform);
    WorkspaceInspectorModel(const WorkspaceInspectorModel&) = delete;
    WorkspaceInspectorModel& operator=(const WorkspaceInspectorModel&) = delete;

    // Reads the screens on the next main-thread turn and again on every display change.
    void start();

    AppRuntimeController& runtime() const { return runtime_; }
    MainExecutor& main() const { return main_; }
    std::int32_t ownProcessIdentifier() const { return ownProcessIdentifier_; }
    bool runtimeIsReady() const;
    bool accessibilityTrusted() const;
    bool switchButtonsEnabled() const;
    bool scanEnabled() const;
    // The Project cell of every table row.
    bool projectCellsEnabled() const;

    const Observable<std::vector<DisplayDescriptor>>& displays() const { return displays_; }
    void refreshDisplays();

    const Observable<std::optional<std::string>>& projectErrorMessage() const { return projectErrorMessage_; }
    void setProjectErrorMessage(std::optional<std::string> message) {
        projectErrorMessage_.set(std::move(message));
    }

    // Starts a switch with a fresh lease; clears the error message when the call returns.
    void switchProject(ProjectID project);
    // Starts a background scan.
    void scanWindows();

private:
    WorkspaceInspectorModel(AppRuntimeController& runtime, AppPlatform& platform);

    AppRuntimeController& runtime_;
    MainExecutor& main_;
    ScreenListing& screens_;
    DisplayEventObserving& displayEvents_;
    std::int32_t ownProcessIdentifier_;
    EventSubscription displaySubscription_;
    Observable<std::vector<DisplayDescriptor>> displays_;
    Observable<std::optional<std::string>> projectErrorMessage_;
};

}  // namespace quorvane
