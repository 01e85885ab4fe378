/*
 * Mirrors an update service's state into observable values and passes the user's requests on to
 * it. Releases and status reach the controller through two callbacks that create installs, and a
 * change to any mirrored value is passed on through one shared signal. The automatic settings are
 * read from the service once start has succeeded, and after each write.
 */
#include "app/AppUpdateController.h"

namespace quorvane {
namespace {

constexpr std::string_view kStartFailure =
    "Update checking couldn\u2019t start. Please try again after restarting Quorvane.";

}  // namespace

std::shared_ptr<AppUpdateController> AppUpdateController::create(AppVersion installed,
                                                                 std::shared_ptr<AppUpdating> service) {
    std::shared_ptr<AppUpdateController> controller(new AppUpdateController(std::move(installed), service));
    if (service) {
        // The controller owns the service, which holds these callbacks; a strong capture would
        // keep both alive forever.
        std::weak_ptr<AppUpdateController> weak = controller;
        service->onRelease = [weak](std::optional<AppVersion> release) {
            if (auto self = weak.lock()) self->availableRelease_.set(std::move(release));
        };
        service->onStatus = [weak](bool canCheck, std::optional<std::string> message) {
            auto self = weak.lock();
            if (!self) return;
            self->canCheck_.set(canCheck);
            // A status without a message keeps the earlier error, which checkForUpdates clears.
            if (message) self->errorMessage_.set(std::move(message));
        };
    }
    return controller;
}

AppUpdateController::AppUpdateController(AppVersion installed, std::shared_ptr<AppUpdating> service)
    : installed_(std::move(installed)), service_(std::move(service)) {
    forward(availableRelease_);
    forward(canCheck_);
    forward(errorMessage_);
    forward(automaticallyChecks_);
    forward(automaticallyDownloads_);
    forward(dismissedRelease_);
    forward(hasStarted_);
}

void AppUpdateController::start() {
    if (hasStarted_.get() || !service_) return;
    // Set before the attempt, so a failed start is not repeated and refreshAutomaticSettings
    // passes its own check.
    hasStarted_.set(true);
    // A true result here means the start failed.
    if (service_->start()) {
        errorMessage_.set(std::string(kStartFailure));
        canCheck_.set(false);
        return;
    }
    refreshAutomaticSettings();
}

void AppUpdateController::checkForUpdates() {
    if (!canCheck_.get() || !service_) return;
    errorMessage_.set(std::nullopt);
    service_->checkForUpdates();
}

void AppUpdateController::setAutomaticallyChecks(bool value) {
    if (service_) service_->setAutomaticallyChecksForUpdates(value);
    // Stores what the service reports, which may differ from the requested value.
    automaticallyChecks_.set(service_ && service_->automaticallyChecksForUpdates());
}

void AppUpdateController::setAutomaticallyDownloads(bool value) {
    if (service_) service_->setAutomaticallyDownloadsUpdates(value);
    automaticallyDownloads_.set(service_ && service_->automaticallyDownloadsUpdates());
}

void AppUpdateController::refreshAutomaticSettings() {
    if (!hasStarted_.get() || !service_) return;
    automaticallyChecks_.set(service_->automaticallyChecksForUpdates());
    automaticallyDownloads_.set(service_->automaticallyDownloadsUpdates());
}

std::optional<AppVersion> AppUpdateController::visibleRelease() const {
    // Two empty values also compare equal and give none. With 1.2 dismissed and 1.3 available, 1.3
    // is returned.
    if (availableRelease_.get() == dismissedRelease_.get()) return std::nullopt;
    return availableRelease_.get();
}

}  // namespace quorvane
