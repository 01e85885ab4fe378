#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "async/Duration.h"
#include "async/Executor.h"
#include "async/TimerScheduling.h"
#include "platform/UuidGenerating.h"

namespace quorvane {

// One-shot deadlines named by a token.
class RecoveryDeadlineScheduling {
public:
    using Action = std::function<void()>;

    virtual ~RecoveryDeadlineScheduling() = default;

    // Runs `action` on the main thread after `duration` (never inside this call); the token cancels it.
    virtual Uuid schedule(Duration duration, Action action) = 0;
    // Cancels a pending deadline. A deadline that already fell due may still run its action later:
    // actions check their own currency.
    virtual void cancel(const Uuid& token) = 0;
};

// Deadlines on the continuous clock, which counts through system sleep: a deadline that falls due
// while the machine sleeps fires at wake. An action runs even when the scheduler is gone by then.
// Main thread only.
class RecoveryDeadlineScheduler final : public RecoveryDeadlineScheduling {
public:
    RecoveryDeadlineScheduler(TimerScheduling& timers, MainExecutor& main, UuidGenerating& uuids);

    Uuid schedule(Duration duration, Action action) override;
    void cancel(const Uuid& token) override;

    // How many deadlines are pending.
    std::size_t pendingCount() const { return tasks_->size(); }

private:
    using Table = std::unordered_map<Uuid, TimerToken>;

    TimerScheduling& timers_;
    MainExecutor& main_;
    UuidGenerating& uuids_;
    std::shared_ptr<Table> tasks_ = std::make_shared<Table>();
};

}  // namespace quorvane
