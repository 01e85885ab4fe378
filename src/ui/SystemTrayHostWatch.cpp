#include "ui/SystemTrayHostWatch.h"

#include <QGuiApplication>

#include "platform/linux/SystemStatusNotifierHostWatch.h"
#include "platform/x11/X11ToolkitWindows.h"

namespace quorvane {

namespace {

bool xembedTrayPresent() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr && systemTraySelectionOwned(x11->connection());
}

}  // namespace

SystemTrayHostWatch::SystemTrayHostWatch(Executor& main, std::function<void(TrayIconKind)> decided,
                                         std::function<void(bool present)> changed)
    : decided_(std::move(decided)), changed_(std::move(changed)) {
    hosts_ = std::make_unique<SystemStatusNotifierHostWatch>(main,
                                                             [this](bool registered) { answer(registered); });
}

SystemTrayHostWatch::~SystemTrayHostWatch() = default;

void SystemTrayHostWatch::answer(bool registered) {
    if (kind_) {
        update(registered);
        return;
    }
    kind_ = registered ? TrayIconKind::statusNotifierItem : TrayIconKind::xembed;
    if (decided_) decided_(*kind_);
    if (registered) {
        update(true);
        return;
    }
    // The icon is an XEmbed one for good: its tray is the selection's owner. The host watch ends after this
    // turn, outside its own answer.
    QMetaObject::invokeMethod(
        this, [this] { hosts_.reset(); }, Qt::QueuedConnection);
    update(xembedTrayPresent());
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { update(xembedTrayPresent()); });
    timer_.start();
}

void SystemTrayHostWatch::update(bool present) {
    if (present_ == present) return;
    present_ = present;
    if (changed_) changed_(present);
}

}  // namespace quorvane
