#pragma once

#include <functional>

#include "async/Duration.h"

namespace quorvane {

// Blocking sleeps of background work (settle waits, polled verification, paced motion). Unlike
// `TimerScheduling::sleep` these hold the calling thread, which is never the main thread.
//
// Work that may sleep can be announced for as long as it runs (`enterWork` before it starts, possibly on
// another thread, `leaveWork` once it has handed its result on), so that a virtual implementation knows
// when every piece of it is asleep and time may move on. Announcements are counted, not tied to threads;
// the real implementation ignores them.
class ThreadSleeping {
public:
    virtual ~ThreadSleeping() = default;

    // Blocks the calling thread for `duration`; returns at once for zero or less.
    virtual void sleep(Duration duration) = 0;

    // A piece of work that sleeps through this object begins or ends. Calls pair up.
    virtual void enterWork() {}
    virtual void leaveWork() {}

    // Runs `wait`, which blocks the calling thread until other announced work has ended (a join). A
    // virtual implementation counts the thread as asleep meanwhile, so that time can move on while the
    // work it waits for sleeps.
    virtual void waitForWork(const std::function<void()>& wait) { wait(); }
};

}  // namespace quorvane
