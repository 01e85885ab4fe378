#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/Executor.h"
#include "platform/SystemSleepObserving.h"
#include "platform/linux/WakeableThread.h"

namespace quorvane {

// One PrepareForSleep signal as it arrived, with the bus name that owns logind's name at that moment.
struct LogindSignal {
    std::string sender;       // the unique name that sent it
    std::string logindOwner;  // the unique name owning "org.freedesktop.login1"; empty when none does
    std::string path;
    std::string interface;
    std::string member;
    std::string signature;
    bool argument = false;  // read only when the signature is "b"
};

// The notice a signal stands for: only logind's own PrepareForSleep on its manager object with one
// Boolean counts (true: the system goes to sleep, false: it woke); anything else is none.
std::optional<SystemSleepEvent> sleepEventOf(const LogindSignal& signal);

// Sleep and wake from logind's PrepareForSleep on the system bus, on a thread of its own, delivered on
// the main executor. Without a system bus or logind no notices come (said once in the log). The
// executor must outlive this object.
class SystemSleepObserver final : public SystemSleepObserving {
public:
    explicit SystemSleepObserver(MainExecutor& main);
    ~SystemSleepObserver() override;
    SystemSleepObserver(const SystemSleepObserver&) = delete;
    SystemSleepObserver& operator=(const SystemSleepObserver&) = delete;

    EventSubscription observeSleep(Handler handler) override;

    // True once the thread listens for the signal on the system bus.
    bool isListening() const { return listening_.load(); }

private:
    struct Shared;

    void run();
    void deliver(SystemSleepEvent event);

    MainExecutor& main_;
    std::shared_ptr<Shared> shared_;  // main thread
    std::atomic<bool> listening_{false};
    WakeableThread thread_{"system bus sleep notices"};
};

}  // namespace quorvane
