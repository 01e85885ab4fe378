#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

namespace quorvane {

// Whether a tray runs that can show the tray icon, as the toolkit's icon sees it: a StatusNotifierItem host
// when the toolkit chose that kind of icon (it chooses once, as the first icon is made), else an owner of
// the XEmbed tray selection of the screen. The toolkit announces neither coming nor going, so the answer
// is read again every second; `changed` hears each change, on the main thread.
class SystemTrayHostWatch final : public QObject {
public:
    explicit SystemTrayHostWatch(std::function<void(bool present)> changed);

    bool present() const { return present_; }

private:
    void check();

    std::function<void(bool)> changed_;
    QTimer timer_;
    bool present_ = false;
};

}  // namespace quorvane
