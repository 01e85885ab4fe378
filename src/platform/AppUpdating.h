#pragma once

#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "platform/AppVersion.h"

namespace quorvane {

// A software-update framework as the update controller sees it. Main thread; the framework reports its
// state through the two callbacks.
class AppUpdating {
public:
    virtual ~AppUpdating() = default;

    // The release the framework is about to present, or none when its update run ended.
    std::function<void(std::optional<AppVersion>)> onRelease;
    // Whether a check can start now, with a failure text for the user when there is one.
    std::function<void(bool canCheck, std::optional<std::string> message)> onStatus;

    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    virtual bool canCheckForUpdates() const = 0;

    // Starts the updater; an empty code on success.
    virtual std::error_code start() = 0;
    // Starts a check the user asked for.
    virtual void checkForUpdates() = 0;
};

}  // namespace quorvane
