#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane {

class Executor;
class SystemStatusNotifierHostWatch;

// The two kinds of tray icon the toolkit makes.
enum class TrayIconKind { statusNotifierItem, xembed };

// Whether a tray runs that can show the tray icon, and which kind of icon to make, decided once: from the
// first answer of the StatusNotifierItem host watch (a thread of its own from the start, so the main thread
// never waits for the host's watcher, which a watcher calling the icon at that moment would stall), a
// StatusNotifierItem when a host is registered, else an XEmbed icon (also when the bus or the watcher gave
// no answer within the watch's second). `decided` hears the kind on the main thread, the moment for the
// toolkit's icon to be made: the toolkit picks its kind as the icon is made, by the same question, which
// the watcher has just answered. Then `changed` hears the presence at once and each change: the host,
// followed by the watch, for an item; for an XEmbed icon an owner of the screen's tray selection, read
// every second (the host watch, no longer needed, ends then).
class SystemTrayHostWatch final : public QObject {
public:
    SystemTrayHostWatch(Executor& main, std::function<void(TrayIconKind)> decided,
                        std::function<void(bool present)> changed);
    ~SystemTrayHostWatch() override;

    // None until the watch's first answer.
    std::optional<TrayIconKind> kind() const { return kind_; }

private:
    void answer(bool registered);
    void update(bool present);

    std::function<void(TrayIconKind)> decided_;
    std::function<void(bool)> changed_;
    std::unique_ptr<SystemStatusNotifierHostWatch> hosts_;
    QTimer timer_;
    std::optional<TrayIconKind> kind_;
    std::optional<bool> present_;
};

}  // namespace quorvane
