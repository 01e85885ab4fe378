#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "async/Observable.h"
#include "async/Signal.h"
#include "platform/AppUpdating.h"
#include "platform/AppVersion.h"

namespace quorvane {

// Everything the user sees of software updates: the installed version, the release on offer, whether a
// check can start, the last failure text, mirrors of the framework's two automatic settings and the
// release whose banner was dismissed. Without a service (a build that offers no updates) nothing ever
// starts. Main thread; create it with `create`, since the service's callbacks hold it weakly.
class AppUpdateController : public std::enable_shared_from_this<AppUpdateController> {
public:
    static std::shared_ptr<AppUpdateController> create(AppVersion installed,
                                                       std::shared_ptr<AppUpdating> service);

    // Starts the service once; a failed start leaves the start failure text and no way to check.
    void start();
    // Starts a check the user asked for, when one can start now.
    void checkForUpdates();
    // Write the framework's setting and read it back into the mirror; without a service the mirror
    // becomes false.
    void setAutomaticallyChecks(bool value);
    void setAutomaticallyDownloads(bool value);
    // Reads both settings into the mirrors once started.
    void refreshAutomaticSettings();

    const AppVersion& installed() const { return installed_; }
    const std::optional<AppVersion>& availableRelease() const { return availableRelease_.get(); }
    bool canCheck() const { return canCheck_.get(); }
    const std::optional<std::string>& errorMessage() const { return errorMessage_.get(); }
    bool automaticallyChecks() const { return automaticallyChecks_.get(); }
    bool automaticallyDownloads() const { return automaticallyDownloads_.get(); }
    const std::optional<AppVersion>& dismissedRelease() const { return dismissedRelease_.get(); }
    void setDismissedRelease(std::optional<AppVersion> release) { dismissedRelease_.set(std::move(release)); }
    bool hasStarted() const { return hasStarted_.get(); }
    bool offersUpdates() const { return service_ != nullptr; }
    // The available release unless it is the dismissed one.
    std::optional<AppVersion> visibleRelease() const;

    // Called after any of the values above changed.
    [[nodiscard]] Connection subscribe(UniqueFunction<void()> callback) {
        return changed_.connect(std::move(callback));
    }

private:
    AppUpdateController(AppVersion installed, std::shared_ptr<AppUpdating> service);

    template <class T>
    void forward(Observable<T>& value) {
        connections_.push_back(value.subscribe([this](const T&) { changed_.emit(); }));
    }

    const AppVersion installed_;
    Observable<std::optional<AppVersion>> availableRelease_;
    Observable<bool> canCheck_;
    Observable<std::optional<std::string>> errorMessage_;
    Observable<bool> automaticallyChecks_;
    Observable<bool> automaticallyDownloads_;
    Observable<std::optional<AppVersion>> dismissedRelease_;
    std::shared_ptr<AppUpdating> service_;
    Observable<bool> hasStarted_;
    Signal<> changed_;
    std::vector<Connection> connections_;
};

}  // namespace quorvane
