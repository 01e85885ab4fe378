/*
 * Creates the settings window on demand and holds it through a guarded pointer: closing deletes
 * the window, which clears the pointer, so the next open() builds another from the same context.
 */
#include "ui/settings/SettingsWindowPresenter.h"

#include "ui/OpenerFocusReturn.h"
#include "ui/settings/SettingsWindow.h"

namespace quorvane {

SettingsWindowPresenter::~SettingsWindowPresenter() {
    delete window_.data();
}

SettingsWindow* SettingsWindowPresenter::window() const {
    return static_cast<SettingsWindow*>(window_.data());
}

void SettingsWindowPresenter::open(QWidget* opener) {
    if (window_ == nullptr) {
        window_ = new SettingsWindow(context_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
    }
    OpenerFocusReturn::setOpener(*window_, opener);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace quorvane
