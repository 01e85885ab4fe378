#pragma once

#include <optional>
#include <string>
#include <system_error>

#include "platform/AppUpdating.h"

namespace quorvane {

// An update framework in memory: it keeps the two automatic settings and the can-check flag, reports
// the flag once started (and on every change), and presents the releases the test offers.
class SimAppUpdater final : public AppUpdating {
public:
    bool automaticallyChecksForUpdates() const override { return automaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool value) override { automaticallyChecks = value; }
    bool automaticallyDownloadsUpdates() const override { return automaticallyDownloads; }
    void setAutomaticallyDownloadsUpdates(bool value) override { automaticallyDownloads = value; }
    bool canCheckForUpdates() const override { return canCheck; }

    std::error_code start() override;
    void checkForUpdates() override { ++checks; }

    // The framework's can-check flag changes; reported once started.
    void setCanCheck(bool value);
    // The framework presents a release, or ends its update run (none).
    void present(std::optional<AppVersion> release);
    // The framework reports a failure with the current can-check flag.
    void fail(std::string message);

    bool automaticallyChecks = false;
    bool automaticallyDownloads = false;
    bool canCheck = true;
    std::error_code startError{};
    int starts = 0;
    int checks = 0;
};

}  // namespace quorvane
