#include "async/SerialActor.h"

namespace quorvane {

void SerialActor::Strand::submit(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (draining_) return;
        draining_ = true;
    }
    pool_.submit([self = shared_from_this()] { self->drain(); });
}

// One pool job runs the queue dry, so jobs never overlap and keep their order.
void SerialActor::Strand::drain() {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            if (jobs_.empty()) {
                draining_ = false;
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace quorvane
