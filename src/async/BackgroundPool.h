#pragma once

#include "async/Executor.h"

namespace quorvane {

// Where blocking calls run, off the main thread. Jobs may run concurrently and in any order.
class BackgroundPool {
public:
    virtual ~BackgroundPool() = default;

    // Thread safe.
    virtual void submit(Job job) = 0;
};

}  // namespace quorvane
