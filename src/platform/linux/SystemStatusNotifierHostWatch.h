#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace quorvane {

class Executor;

// Whether a StatusNotifierItem host is registered on the session bus: the watcher
// (org.kde.StatusNotifierWatcher) answers true for IsStatusNotifierHostRegistered. Read once as it is made,
// then followed on a thread of its own through the watcher's name changing hands and its host signals. The
// watcher is never asked from the calling thread after that: a watcher calling the program's item at the
// same moment waits for that thread, and it would wait for the watcher. Each change reaches `changed` on
// `main`. Without a session bus or a watcher there is no host.
class SystemStatusNotifierHostWatch {
public:
    SystemStatusNotifierHostWatch(Executor& main, std::function<void(bool registered)> changed);
    ~SystemStatusNotifierHostWatch();
    SystemStatusNotifierHostWatch(const SystemStatusNotifierHostWatch&) = delete;
    SystemStatusNotifierHostWatch& operator=(const SystemStatusNotifierHostWatch&) = delete;

    bool registered() const { return registered_.load(); }

private:
    void run();
    void follow(struct sd_bus* bus);

    Executor& main_;
    std::shared_ptr<std::function<void(bool)>> changed_;
    std::atomic<bool> registered_{false};
    std::atomic<bool> stopping_{false};
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace quorvane
