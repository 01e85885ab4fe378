#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace quorvane {

class Executor;
class SystemStatusNotifierHostWatch;

// Whether a tray runs that can show the tray icon, as the toolkit's icon sees it: a StatusNotifierItem host
// when the toolkit chose that kind of icon (it chooses once, as the first icon is made, when a host is
// registered then), else an owner of the XEmbed tray selection of the screen. The host is followed on a
// thread of its own (the toolkit's own answer asks the host's watcher from the main thread, which a watcher
// calling the icon at that moment would stall); the selection is read again every second. `changed` hears
// each change, on the main thread.
class SystemTrayHostWatch final : public QObject {
public:
    SystemTrayHostWatch(Executor& main, std::function<void(bool present)> changed);
    ~SystemTrayHostWatch() override;

    bool present() const { return present_; }

private:
    void update(bool present);

    std::function<void(bool)> changed_;
    std::unique_ptr<SystemStatusNotifierHostWatch> hosts_;
    QTimer timer_;
    bool present_ = false;
};

}  // namespace quorvane
