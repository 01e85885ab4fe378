#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace quorvane {

// A thread that runs a loop of its own and sleeps in poll(2) on an eventfd beside its own descriptor, so
// that another thread can wake it (new work) or stop it. A failed eventfd or thread start is said in the
// log and leaves the object without a thread: `running()` is false, waking and stopping do nothing, and
// the owner goes on without what the thread would have done. Stopping never waits for a thread that was
// never started.
class WakeableThread {
public:
    // How the eventfd and the thread are made: the system's by default; tests pass failing ones.
    struct Making {
        std::function<int()> eventFd;                              // a descriptor, or -1 with errno set
        std::function<std::thread(std::function<void()>)> thread;  // throws std::system_error on failure
    };
    static Making systemMaking();

    // `name` says in the log which thread could not start.
    explicit WakeableThread(std::string name, Making making = systemMaking());
    ~WakeableThread();
    WakeableThread(const WakeableThread&) = delete;
    WakeableThread& operator=(const WakeableThread&) = delete;

    // Runs `loop` on a thread of its own; the loop returns once `stopping()` holds. False (and said in the
    // log) when the eventfd or the thread could not be made; call once.
    bool start(std::function<void()> loop);
    bool running() const { return thread_.joinable(); }

    // Any thread: makes the thread's next or current `wait` return.
    void wake() const;
    // Sets `stopping`, wakes the thread and joins it. Idempotent; the owner's destructor calls it before
    // the loop's state goes.
    void stop();
    bool stopping() const { return stopping_.load(); }

    // On the thread: waits up to `timeoutMs` (-1: no limit) for `fd` (ignored when negative) to have
    // `events`, or for a wake; the wake is consumed. The events `fd` has, 0 when woken or timed out.
    short wait(int fd, short events, int timeoutMs) const;
    // The eventfd, for a loop that waits in its own way (readable once woken); -1 without a thread.
    int wakeFd() const { return wakeFd_; }
    // Consumes a wake, after a wait of the loop's own.
    void drainWake() const;

private:
    std::string name_;
    Making making_;
    std::atomic<bool> stopping_{false};
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace quorvane
