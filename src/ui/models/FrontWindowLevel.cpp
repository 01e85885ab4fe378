/*
 * Tracks which registered window is in front and gives it the floating level while the application
 * is active, with the other windows at normal. Registration and notifications update the front
 * window and then call applyLevels, which compares each live window's level with the wanted one
 * and changes only those that differ.
 */
#include "ui/models/FrontWindowLevel.h"

#include <algorithm>

namespace quorvane {

FrontWindowLevel::FrontWindowLevel(std::function<bool()> isActive,
                                   std::function<FrontWindowHandle*()> keyWindow)
    : isActive_(std::move(isActive)), keyWindow_(std::move(keyWindow)) {}

std::shared_ptr<FrontWindowHandle> FrontWindowLevel::registered(const FrontWindowHandle* window) const {
    if (window == nullptr) return nullptr;
    for (const auto& entry : windows_) {
        // A raw pointer is matched by address against live windows, and the result is an owning
        // pointer. Expired entries lock to null and so never match.
        if (auto strong = entry.lock(); strong.get() == window) return strong;
    }
    return nullptr;
}

bool FrontWindowLevel::isRegistered(const FrontWindowHandle* window) const {
    return registered(window) != nullptr;
}

void FrontWindowLevel::registerWindow(const std::shared_ptr<FrontWindowHandle>& window) {
    if (!window || isRegistered(window.get())) return;
    std::erase_if(windows_, [](const auto& entry) { return entry.expired(); });
    windows_.push_back(window);
    // A window that is already key when registered becomes the front at once, without waiting for
    // a notification.
    if (keyWindow_ && keyWindow_() == window.get()) front_ = window;
    applyLevels();
}

void FrontWindowLevel::handleNotification(Notification notification, const FrontWindowHandle* window) {
    switch (notification) {
        case Notification::windowDidBecomeKey:
            // An unregistered window becoming key leaves the current front as it is.
            if (auto strong = registered(window)) {
                front_ = strong;
                applyLevels();
            }
            return;
        case Notification::windowWillClose:
            // Closing a window that is not in front changes nothing. Closing the front one leaves
            // no front until a later event names one.
            if (window != nullptr && isRegistered(window) && front_.lock().get() == window) {
                front_.reset();
                applyLevels();
            }
            return;
        case Notification::applicationDidBecomeActive:
            if (auto strong = registered(keyWindow_ ? keyWindow_() : nullptr)) front_ = strong;
            applyLevels();
            return;
        case Notification::applicationDidResignActive:
            // Clearing the front brings the windows down to normal even if isActive_ still answers
            // true at this moment.
            front_.reset();
            applyLevels();
            return;
    }
}

void FrontWindowLevel::applyLevels() {
    const bool active = isActive_ && isActive_();
    const auto front = front_.lock();
    for (const auto& entry : windows_) {
        const auto window = entry.lock();
        if (!window) continue;
        const int wanted = active && front && window == front ? floatingLevel : normalLevel;
        if (window->level() == wanted) continue;
        window->setLevel(wanted);
        // Ordering to the front happens only on the step up to floating. If B becomes key while A
        // floats, A goes from 3 to 0 and B from 0 to 3, and only B is ordered front, if visible.
        if (wanted == floatingLevel && window->isVisible()) window->orderFront();
    }
}

}  // namespace quorvane
