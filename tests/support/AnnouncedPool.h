#pragma once

#include "async/BackgroundPool.h"
#include "async/ThreadBackgroundPool.h"
#include "async/ThreadSleeping.h"

namespace quorvane::testing {

// A pool of real threads whose jobs are announced to a virtual sleeper from submission until they have
// handed their result on, so that virtual time moves only while every job is asleep.
class AnnouncedPool final : public BackgroundPool {
public:
    explicit AnnouncedPool(ThreadSleeping& sleeping) : sleeping_(sleeping) {}

    void submit(Job job) override {
        sleeping_.enterWork();
        threads_.submit([this, job = std::move(job)]() mutable {
            job();
            sleeping_.leaveWork();
        });
    }

private:
    ThreadSleeping& sleeping_;
    ThreadBackgroundPool threads_{3};
};

}  // namespace quorvane::testing
