#include "ui/SystemTrayHostWatch.h"

#include <QSystemTrayIcon>

namespace quorvane {

SystemTrayHostWatch::SystemTrayHostWatch(std::function<void(bool present)> changed)
    : changed_(std::move(changed)), present_(QSystemTrayIcon::isSystemTrayAvailable()) {
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { check(); });
    timer_.start();
}

void SystemTrayHostWatch::check() {
    const bool present = QSystemTrayIcon::isSystemTrayAvailable();
    if (present == present_) return;
    present_ = present;
    if (changed_) changed_(present);
}

}  // namespace quorvane
