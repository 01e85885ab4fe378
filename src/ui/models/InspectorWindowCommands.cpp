#include "ui/models/InspectorWindowCommands.h"

#include "async/TaskHandle.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/WindowTableRow.h"

namespace quorvane {

std::string InspectorWindowCommands::assignmentFailureText(const WindowDescriptor& window) {
    return "Could not update " + window.applicationName + ": " + windowRowTitle(window) +
           ". The window may have closed or refused a restore. Scan windows and retry.";
}

void InspectorWindowCommands::followApplicationRule(WindowDescriptor window) {
    spawn(main_, follow(workspace_, report_, std::move(window)));
}

void InspectorWindowCommands::assign(WindowDescriptor window, std::optional<ProjectID> project) {
    spawn(main_, assignTask(workspace_, report_, std::move(window), std::move(project)));
}

void InspectorWindowCommands::placeOnDisplay(WindowDescriptor window, std::uint32_t displayID,
                                             std::optional<DisplayTopologySnapshot> snapshot) {
    spawn(main_, place(workspace_, report_, std::move(window), displayID, std::move(snapshot)));
}

Task<void> InspectorWindowCommands::follow(WorkspaceController& workspace, Report report,
                                           WindowDescriptor window) {
    const auto failure = co_await workspace.followApplicationRule(std::move(window));
    if (failure && report) report(WorkspaceController::operationErrorText(*failure));
}

Task<void> InspectorWindowCommands::assignTask(WorkspaceController& workspace, Report report,
                                               WindowDescriptor window, std::optional<ProjectID> project) {
    const std::string failureText = assignmentFailureText(window);
    const auto failure = co_await workspace.assignWindow(std::move(window), std::move(project));
    if (!report) co_return;
    if (failure)
        report(failureText);
    else
        report(std::nullopt);
}

Task<void> InspectorWindowCommands::place(WorkspaceController& workspace, Report report,
                                          WindowDescriptor window, std::uint32_t displayID,
                                          std::optional<DisplayTopologySnapshot> snapshot) {
    // The controller's move runs under its own operation gate.
    const auto failure =
        co_await workspace.moveWindowToDisplay(std::move(window), displayID, std::move(snapshot));
    if (failure && report) report("Could not place window: " + boardOperationErrorText(*failure));
}

}  // namespace quorvane
