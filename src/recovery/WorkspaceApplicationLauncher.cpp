/*
 * Starts applications for recovery and translates the platform's outcome into the failure the
 * recovery status shows. launchApplication first refuses implausible identifiers, then returns at
 * once for an application that runs or is being launched, and otherwise suspends until the
 * platform's callback delivers the outcome.
 */
#include "recovery/WorkspaceApplicationLauncher.h"

#include <algorithm>
#include <system_error>

#include "async/OneShot.h"

namespace quorvane {

std::optional<ApplicationLaunchFailure> applicationLaunchFailure(const LaunchOutcome& outcome) {
    if (!outcome.error) return std::nullopt;
    switch (*outcome.error) {
        // A malformed identifier and a missing application share one code and message, so both
        // read as not found.
        case LaunchError::invalidIdentifier:
        case LaunchError::applicationNotFound:
            return ApplicationLaunchFailure{applicationLaunchErrorDomain, 1,
                                            std::string(message(LaunchError::applicationNotFound))};
        case LaunchError::launchFailed:
            break;
    }
    // Zero means there is no system error to describe. A system code of 2, by contrast, gives the
    // domain "generic", the code 2 and the system's text for it.
    if (outcome.systemCode == 0)
        return ApplicationLaunchFailure{applicationLaunchErrorDomain, 2,
                                        "The application ended before it showed a window."};
    const std::error_code code(outcome.systemCode, std::generic_category());
    return ApplicationLaunchFailure{code.category().name(), code.value(), code.message()};
}

// Identifiers come from the workspace file: only the characters of application identifiers reach the
// platform.
bool isPlausibleApplicationIdentifier(const std::string& identifier) {
    return !identifier.empty() && identifier.size() <= 255 &&
           std::all_of(identifier.begin(), identifier.end(), [](char c) {
               // The ranges are spelled out because std::isalnum depends on the locale and is
               // undefined for negative char values.
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-' || c == '_';
           });
}

bool WorkspaceApplicationLauncher::isApplicationRunning(const std::string& bundleIdentifier) {
    // The list can be absent; the answer then rests on isLaunching alone.
    const auto running = applications_.runningApplications();
    if (running && std::any_of(running->begin(), running->end(), [&](const RunningApplication& application) {
            return application.applicationIdentifier == bundleIdentifier;
        }))
        return true;
    return applications_.isLaunching(bundleIdentifier);
}

Task<std::optional<ApplicationLaunchFailure>> WorkspaceApplicationLauncher::launchApplication(
    std::string bundleIdentifier) {
    if (!isPlausibleApplicationIdentifier(bundleIdentifier)) {
        const LaunchOutcome refused{LaunchError::invalidIdentifier};
        co_return applicationLaunchFailure(refused);
    }
    if (isApplicationRunning(bundleIdentifier)) co_return std::nullopt;
    OneShot<LaunchOutcome> done;
    // The callback holds its own copy of the one-shot, and resuming that copy wakes the coroutine
    // waiting below.
    applications_.launch(bundleIdentifier, [done](LaunchOutcome outcome) { done.resume(outcome); });
    const LaunchOutcome outcome = co_await done;
    co_return applicationLaunchFailure(outcome);
}

}  // namespace quorvane
