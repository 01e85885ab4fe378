#include "ui/settings/SettingsWindowPresenter.h"

#include <utility>

#include "ui/settings/SettingsWindow.h"

namespace quorvane {

SettingsWindowPresenter::~SettingsWindowPresenter() {
    whenClosed_ = nullptr;
    delete window_.data();
}

SettingsWindow* SettingsWindowPresenter::window() const {
    return static_cast<SettingsWindow*>(window_.data());
}

void SettingsWindowPresenter::open(std::function<void()> whenClosed) {
    whenClosed_ = std::move(whenClosed);
    if (window_ == nullptr) {
        window_ = new SettingsWindow(context_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
        // Deleted on close: by then the window manager has seen it go.
        QObject::connect(window_, &QObject::destroyed, [this] {
            if (const auto whenClosed = std::exchange(whenClosed_, nullptr)) whenClosed();
        });
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

}  // namespace quorvane
