#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Observable.h"
#include "async/Signal.h"
#include "async/Task.h"
#include "platform/LaunchAtLoginServicing.h"

namespace quorvane {

// The observable state of launch at login, bound to by the settings and onboarding switches. Main thread.
class LaunchAtLoginController {
public:
    explicit LaunchAtLoginController(std::shared_ptr<LaunchAtLoginServicing> service);

    // Registers or unregisters the login item. A call while a change runs is dropped; every call that
    // starts ends with a fresh status and `isUpdating` false, and a failure leaves its diagnostic text in
    // `errorMessage`.
    Task<void> setEnabled(bool enabled);

    // Reads the service's status and ends any change.
    void refreshStatus();

    LaunchAtLoginStatus status() const { return status_.get(); }
    // The diagnostic text of the last failed change; cleared when the next change starts.
    const std::optional<std::string>& errorMessage() const { return errorMessage_.get(); }
    bool isUpdating() const { return isUpdating_.get(); }

    // Called after any of the three values above changed.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

private:
    std::shared_ptr<LaunchAtLoginServicing> service_;
    Observable<LaunchAtLoginStatus> status_;
    Observable<std::optional<std::string>> errorMessage_;
    Observable<bool> isUpdating_;
    Signal<> changed_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
