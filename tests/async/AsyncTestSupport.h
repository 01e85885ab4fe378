#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "async/Executor.h"
#include "async/ManualExecutor.h"
#include "async/Task.h"
#include "async/TaskHandle.h"

namespace quorvane::testing {

// A main executor for tests with real threads: the test thread runs its jobs and blocks (on a condition
// variable, not on time) until other threads post more.
class WaitingExecutor final : public MainExecutor {
public:
    void post(Job job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        posted_.notify_one();
    }

    bool isCurrentThread() const override { return std::this_thread::get_id() == owner_; }

    // Runs jobs on this thread until `done()` holds, waiting for jobs posted from other threads.
    void runUntil(const std::function<bool()>& done) {
        owner_ = std::this_thread::get_id();
        while (!done()) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                posted_.wait(lock, [this] { return !jobs_.empty(); });
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Job> jobs_;
    std::thread::id owner_ = std::this_thread::get_id();
};

// Joins `handle` from a task of its own and runs the executor dry. The task's value, or nullopt when it
// has not ended; its exception is rethrown.
template <class T>
std::optional<T> runToEnd(ManualExecutor& executor, const TaskHandle<T>& handle) {
    auto value = std::make_shared<std::optional<T>>();
    auto error = std::make_shared<std::exception_ptr>();
    spawn(executor,
          [](TaskHandle<T> joined, std::shared_ptr<std::optional<T>> value,
             std::shared_ptr<std::exception_ptr> error) -> Task<void> {
              try {
                  value->emplace(co_await joined);
              } catch (...) {
                  *error = std::current_exception();
              }
          }(handle, value, error));
    executor.runUntilIdle();
    if (*error) std::rethrow_exception(*error);
    return *value;
}

}  // namespace quorvane::testing
