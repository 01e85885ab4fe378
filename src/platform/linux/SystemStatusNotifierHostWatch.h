#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/linux/WakeableThread.h"

struct sd_bus;

namespace quorvane {

class Executor;

// Whether a StatusNotifierItem host is registered on the session bus: the watcher
// (org.kde.StatusNotifierWatcher) answers true for IsStatusNotifierHostRegistered. Read and followed on a
// thread of its own from the start, through the watcher's name changing hands and its host signals; the
// calling thread never asks the watcher: a watcher calling the program's item at the same moment waits for
// that thread, and it would wait for the watcher. `changed` hears the first answer (always, false when
// the bus or the watcher gives none within a second) and then each change, on `main`. A watch that stops
// following (no bus, no matches, the bus closed) says so in the log.
class SystemStatusNotifierHostWatch {
public:
    SystemStatusNotifierHostWatch(Executor& main, std::function<void(bool registered)> changed);
    ~SystemStatusNotifierHostWatch();
    SystemStatusNotifierHostWatch(const SystemStatusNotifierHostWatch&) = delete;
    SystemStatusNotifierHostWatch& operator=(const SystemStatusNotifierHostWatch&) = delete;

    // How long the watcher is given to answer; one that does not is taken for absent until it signals.
    static constexpr std::uint64_t answerMicroseconds = 1'000'000;

private:
    void run();
    void follow(sd_bus* bus);
    void post(bool registered);

    Executor& main_;
    std::shared_ptr<std::function<void(bool)>> changed_;
    std::atomic<bool> registered_{false};
    bool answered_ = false;  // watch thread
    WakeableThread thread_{"tray host watch"};
};

}  // namespace quorvane
