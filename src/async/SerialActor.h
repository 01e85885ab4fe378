#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "async/BackgroundPool.h"
#include "async/OnBackground.h"
#include "async/Task.h"

namespace quorvane {

// A strand on a background pool: the functions given to `run` execute one at a time, in the order their
// tasks started, on the pool's threads. Functions already queued still run if the actor is destroyed.
class SerialActor {
public:
    explicit SerialActor(BackgroundPool& pool) : strand_(std::make_shared<Strand>(pool)) {}

    // A task that queues `fn` when it starts and resumes its awaiter on the awaiter's executor with
    // fn's value or exception.
    template <class Fn>
    Task<std::invoke_result_t<Fn&>> run(Fn fn) {
        return runOn(strand_, std::move(fn));
    }

private:
    class Strand final : public BackgroundPool, public std::enable_shared_from_this<Strand> {
    public:
        explicit Strand(BackgroundPool& pool) : pool_(pool) {}
        void submit(Job job) override;

    private:
        void drain();

        BackgroundPool& pool_;
        std::mutex mutex_;
        std::deque<Job> jobs_;
        bool draining_ = false;
    };

    template <class Fn>
    static Task<std::invoke_result_t<Fn&>> runOn(std::shared_ptr<Strand> strand, Fn fn) {
        co_return co_await onBackground(*strand, std::move(fn));
    }

    std::shared_ptr<Strand> strand_;
};

}  // namespace quorvane
