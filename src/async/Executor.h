#pragma once

#include "async/UniqueFunction.h"

namespace quorvane {

// A unit of work posted to an executor, a pool or a timer. Jobs do not throw: on a pool thread an escaping
// exception ends the process, and a manual executor passes it to whoever runs the job.
using Job = UniqueFunction<void()>;

// Runs posted jobs one at a time, in the order they were posted. Every implementation is serial: a
// task's code and its resumptions never overlap, which the runtime's primitives rely on.
//
// Jobs that are still queued when an executor is destroyed are destroyed without running; a task that
// such a job would have resumed or started is destroyed with it (its frames and all they hold).
class Executor {
public:
    virtual ~Executor() = default;

    // Thread safe.
    virtual void post(Job job) = 0;
};

// The executor of the main thread, where controllers live. Posting is allowed from any thread.
class MainExecutor : public Executor {
public:
    // Whether the calling thread is the thread that runs this executor's jobs.
    virtual bool isCurrentThread() const = 0;
};

}  // namespace quorvane
