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

SystemTrayHostWatch::SystemTrayHostWatch(Executor& main, std::function<void(bool present)> changed)
    : changed_(std::move(changed)) {
    hosts_ = std::make_unique<SystemStatusNotifierHostWatch>(main,
                                                             [this](bool registered) { update(registered); });
    if (hosts_->registered()) {
        present_ = true;
        return;
    }
    // The toolkit's icon is an XEmbed one for good.
    hosts_.reset();
    present_ = xembedTrayPresent();
    timer_.setInterval(1000);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { update(xembedTrayPresent()); });
    timer_.start();
}

SystemTrayHostWatch::~SystemTrayHostWatch() = default;

void SystemTrayHostWatch::update(bool present) {
    if (present == present_) return;
    present_ = present;
    if (changed_) changed_(present);
}

}  // namespace quorvane
