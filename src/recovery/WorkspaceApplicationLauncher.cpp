#include "recovery/WorkspaceApplicationLauncher.h"

#include <algorithm>
#include <system_error>

#include "async/OneShot.h"

namespace quorvane {

std::optional<ApplicationLaunchFailure> applicationLaunchFailure(const LaunchOutcome& outcome) {
    if (!outcome.error) return std::nullopt;
    switch (*outcome.error) {
        case LaunchError::invalidIdentifier:
        case LaunchError::applicationNotFound:
            return ApplicationLaunchFailure{applicationLaunchErrorDomain, 1,
                                            std::string(message(LaunchError::applicationNotFound))};
        case LaunchError::launchFailed:
            break;
    }
    if (outcome.systemCode == 0)
        return ApplicationLaunchFailure{applicationLaunchErrorDomain, 2,
                                        "The application ended before it showed a window."};
    const std::error_code code(outcome.systemCode, std::generic_category());
    return ApplicationLaunchFailure{code.category().name(), code.value(), code.message()};
}

bool WorkspaceApplicationLauncher::isApplicationRunning(const std::string& bundleIdentifier) {
    const auto running = applications_.runningApplications();
    if (running && std::any_of(running->begin(), running->end(), [&](const RunningApplication& application) {
            return application.applicationIdentifier == bundleIdentifier;
        }))
        return true;
    return applications_.isLaunching(bundleIdentifier);
}

Task<std::optional<ApplicationLaunchFailure>> WorkspaceApplicationLauncher::launchApplication(
    std::string bundleIdentifier) {
    if (isApplicationRunning(bundleIdentifier)) co_return std::nullopt;
    OneShot<LaunchOutcome> done;
    applications_.launch(bundleIdentifier, [done](LaunchOutcome outcome) { done.resume(outcome); });
    const LaunchOutcome outcome = co_await done;
    co_return applicationLaunchFailure(outcome);
}

}  // namespace quorvane
