#pragma once

#include <optional>
#include <string>

#include "platform/WorkspaceApplicationsProviding.h"
#include "recovery/RecoveryApplicationLaunching.h"

namespace quorvane {

// The launch error's domain for applications that cannot be found (code 1) and for programs that ended
// before they showed a window (code 2).
inline constexpr const char* applicationLaunchErrorDomain = "Quorvane.ApplicationLaunch";

// The platform's launch outcome as a recovery launch failure; none for success. An operating-system error
// number keeps the generic error domain that other system errors are shown with.
std::optional<ApplicationLaunchFailure> applicationLaunchFailure(const LaunchOutcome& outcome);

// Letters, digits, '.', '-' and '_', at most 255 characters: what an application identifier can hold.
bool isPlausibleApplicationIdentifier(const std::string& identifier);

// Application recovery's launcher over the platform's running applications. An application counts as
// running when a running application has exactly its identifier or the platform is still launching it, so
// a retry during a slow start never asks for a second instance. An identifier that no application can
// have fails as not installed before the platform is asked. Main thread.
class WorkspaceApplicationLauncher final : public RecoveryApplicationLaunching {
public:
    explicit WorkspaceApplicationLauncher(WorkspaceApplicationsProviding& applications)
        : applications_(applications) {}

    bool isApplicationRunning(const std::string& bundleIdentifier) override;
    Task<std::optional<ApplicationLaunchFailure>> launchApplication(std::string bundleIdentifier) override;

private:
    WorkspaceApplicationsProviding& applications_;
};

}  // namespace quorvane
