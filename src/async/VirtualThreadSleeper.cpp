#include "async/VirtualThreadSleeper.h"

#include <memory>

namespace quorvane {

void VirtualThreadSleeper::sleep(Duration duration) {
    if (duration <= Duration::zero()) return;
    auto woken = std::make_shared<bool>(false);
    // Scheduled before the test can see this thread asleep, so the wake-up is among the clock's deadlines.
    // The wake-up counts the thread as awake at once, on the advancing thread, so the test never sees it
    // asleep after moving the clock past its deadline.
    clock_.scheduleAfter(duration, wakeExecutor_, [this, woken] {
        {
            std::lock_guard lock(mutex_);
            *woken = true;
            --sleeping_;
        }
        changed_.notify_all();
    });
    std::unique_lock lock(mutex_);
    ++sleeping_;
    ++sleeps_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return *woken; });
}

void VirtualThreadSleeper::enterWork() {
    std::lock_guard lock(mutex_);
    ++work_;
}

void VirtualThreadSleeper::leaveWork() {
    {
        std::lock_guard lock(mutex_);
        --work_;
    }
    changed_.notify_all();
}

void VirtualThreadSleeper::waitForWork(const std::function<void()>& wait) {
    {
        std::lock_guard lock(mutex_);
        ++sleeping_;
    }
    changed_.notify_all();
    wait();
    std::lock_guard lock(mutex_);
    --sleeping_;
}

bool VirtualThreadSleeper::waitUntilQuiet(std::chrono::milliseconds patience) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [this] { return sleeping_ >= work_; });
}

std::size_t VirtualThreadSleeper::sleepingCount() const {
    std::lock_guard lock(mutex_);
    return sleeping_;
}

std::size_t VirtualThreadSleeper::workCount() const {
    std::lock_guard lock(mutex_);
    return work_;
}

std::size_t VirtualThreadSleeper::sleepCount() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
}

}  // namespace quorvane
