#pragma once

#include <deque>
#include <mutex>
#include <thread>

#include "async/Executor.h"

class QObject;

namespace quorvane {

// The main executor on Qt's event loop: every posted job becomes one queued call on `receiver`, so jobs
// run in the order they were posted, one per loop turn, on the receiver's (the main) thread. Jobs posted
// after the loop ended never run. Create it on the main thread; `receiver` must outlive it.
class QtMainExecutor final : public MainExecutor {
public:
    explicit QtMainExecutor(QObject& receiver);
    // Drops the jobs left unrun, and those that dropping them posts.
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void post(Job job) override;
    bool isCurrentThread() const override { return std::this_thread::get_id() == owner_; }

private:
    void runOne();

    QObject& receiver_;
    const std::thread::id owner_;
    std::mutex mutex_;
    std::deque<Job> jobs_;
};

}  // namespace quorvane
