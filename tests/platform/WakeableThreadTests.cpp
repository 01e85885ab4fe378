/*
 * Tests a thread whose loop sleeps in poll until it is woken, stopped or given data on a
 * descriptor of its own. The loops run on the WakeableThread while the test thread wakes it and
 * waits, with a time limit, for the effect. Stopping has to end a wait without a timeout and
 * finish the thread before it returns. The last test replaces the calls that make the eventfd and
 * the thread, to reach both ways in which starting can fail.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/linux/WakeableThread.h"

namespace quorvane {
namespace {

// A loop that counts its wakes and hands each count over.
struct CountingLoop {
    // Guards both fields below, which the loop writes while the test thread may be waiting on
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    int wakes = 0;
    bool ended = false;

    void run(const WakeableThread& thread) {
        while (!thread.stopping()) {
            // Without a descriptor or a timeout, just wake or stop can end this wait. The return
            // caused by stop is counted too, so wakes may end up above the number of wake calls.
            thread.wait(-1, POLLIN, -1);
            const std::lock_guard lock(mutex);
            ++wakes;
            changed.notify_all();
        }
        const std::lock_guard lock(mutex);
        ended = true;
    }
    // The count is a running total, so a wake that came before this call still satisfies it.
    // Returns false after 30 seconds.
    bool awaitWakes(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return wakes >= count; });
    }
};

TEST(WakeableThreadTest, ItsLoopWakesForEachWakeAndEndsOnStop) {
    CountingLoop loop;
    WakeableThread thread("test");
    ASSERT_TRUE(thread.start([&] { loop.run(thread); }));
    EXPECT_TRUE(thread.running());
    thread.wake();
    // Waits for the first wake to be seen before sending the second, since two in quick succession
    // could merge into one.
    ASSERT_TRUE(loop.awaitWakes(1));
    thread.wake();
    ASSERT_TRUE(loop.awaitWakes(2));
    thread.stop();
    EXPECT_FALSE(thread.running());
    // Read without the mutex, which is sound because stop has already waited for the thread to
    // finish.
    EXPECT_TRUE(loop.ended);
    thread.stop();  // again: nothing left to do
}

// Its own descriptor wakes the loop too, and says what it has.
TEST(WakeableThreadTest, ItsLoopSeesItsOwnDescriptor) {
    const int own = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(own, 0);
    std::atomic<short> seen = 0;
    WakeableThread thread("test");
    // Nothing reads the descriptor, so it stays ready; leaving the loop once something was seen
    // keeps it from spinning.
    ASSERT_TRUE(thread.start([&] {
        while (!thread.stopping() && seen == 0) seen = thread.wait(own, POLLIN, -1);
    }));
    const std::uint64_t one = 1;
    // An eventfd takes writes of eight bytes, and a non-zero value makes it readable.
    ASSERT_EQ(::write(own, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    thread.stop();
    EXPECT_NE(seen & POLLIN, 0);
    ::close(own);
}

// Without an eventfd, or when the thread will not start, no thread runs, the loop never does, and waking
// and stopping return at once.
TEST(WakeableThreadTest, AFailedStartLeavesAnObjectWithoutAThread) {
    struct Case {
        const char* name;
        WakeableThread::Making making;
    };
    // Each case breaks one step and keeps the system's version of the other. The first fails as
    // the system call does, with errno set and -1 returned; the second throws what std::thread
    // throws when no thread can be made.
    const Case cases[] = {
        {"no eventfd", {[] { return errno = EMFILE, -1; }, WakeableThread::systemMaking().thread}},
        {"no thread",
         {WakeableThread::systemMaking().eventFd,
          [](std::function<void()>) -> std::thread {
              throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
          }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        WakeableThread thread("test", c.making);
        EXPECT_FALSE(thread.start([&] { ran = true; }));
        EXPECT_FALSE(thread.running());
        // Holds in the second case too, where the eventfd was made before the thread failed, so a
        // failed start must not leave it on show.
        EXPECT_EQ(thread.wakeFd(), -1);
        thread.wake();
        thread.stop();
        EXPECT_FALSE(ran);
    }
}

}  // namespace
}  // namespace quorvane
