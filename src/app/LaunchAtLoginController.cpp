/*
 * Switches launch at login through the service and mirrors its state in three observables, whose
 * changes all go out through one signal. setEnabled clears the old error, makes the change and
 * ends in refreshStatus.
 */
#include "app/LaunchAtLoginController.h"

#include "model/DiagnosticTexts.h"

namespace quorvane {

LaunchAtLoginController::LaunchAtLoginController(std::shared_ptr<LaunchAtLoginServicing> service)
    : service_(std::move(service)), status_(service_->status()) {
    connections_.push_back(status_.subscribe([this](const auto&) { changed_.emit(); }));
    connections_.push_back(errorMessage_.subscribe([this](const auto&) { changed_.emit(); }));
    connections_.push_back(isUpdating_.subscribe([this](const auto&) { changed_.emit(); }));
}

Task<void> LaunchAtLoginController::setEnabled(bool enabled) {
    // A second call during the wait for unregisterItem is dropped.
    if (isUpdating_.get()) co_return;
    isUpdating_.set(true);
    errorMessage_.set(std::nullopt);
    std::error_code error;
    if (enabled) {
        error = service_->registerItem();
    } else {
        error = co_await service_->unregisterItem();
    }
    if (error) errorMessage_.set(diagnosticErrorText(error));
    refreshStatus();
}

void LaunchAtLoginController::refreshStatus() {
    // Asks the service again, so a failed change shows the real state.
    status_.set(service_->status());
    isUpdating_.set(false);
}

}  // namespace quorvane
