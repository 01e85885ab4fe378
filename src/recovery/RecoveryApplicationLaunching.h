#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "async/Task.h"

namespace quorvane {

// Why a launch for recovery failed, as the domain and code the recovery status shows.
struct ApplicationLaunchFailure {
    std::string domain;
    std::int64_t code = 0;
    std::string description;

    friend bool operator==(const ApplicationLaunchFailure&, const ApplicationLaunchFailure&) = default;
};

// Whether an application runs, and launching it in the background, for application recovery. Main thread.
class RecoveryApplicationLaunching {
public:
    virtual ~RecoveryApplicationLaunching() = default;

    virtual bool isApplicationRunning(const std::string& bundleIdentifier) = 0;
    // None when the application runs afterwards (or already ran); never brings it to the front.
    virtual Task<std::optional<ApplicationLaunchFailure>> launchApplication(std::string bundleIdentifier) = 0;
};

}  // namespace quorvane
