/*
 * Runs an owner's loop on a thread that sleeps in poll and can be woken through an eventfd.
 * start() makes the eventfd before the thread, wake() writes to it, and wait() or drainWake()
 * empties it. stop() ends the loop and also bars a later start.
 */
#include "platform/linux/WakeableThread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/LogCategories.h"

namespace quorvane {

WakeableThread::Making WakeableThread::systemMaking() {
    // Nonblocking, so that draining without a pending wake returns at once instead of hanging the
    // loop.
    return {[] { return ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); },
            [](std::function<void()> loop) { return std::thread(std::move(loop)); }};
}

WakeableThread::WakeableThread(std::string name, Making making)
    : name_(std::move(name)), making_(std::move(making)) {}

WakeableThread::~WakeableThread() {
    stop();
}

bool WakeableThread::start(std::function<void()> loop) {
    if (running() || stopping_) return false;
    wakeFd_ = making_.eventFd ? making_.eventFd() : -1;
    if (wakeFd_ < 0) {
        logging::lifecycle().error("The %{public}s thread does not run: no eventfd (%{public}s)", name_,
                                   std::string(std::strerror(errno)));
        return false;
    }
    std::string failure = "no thread";
    try {
        thread_ = making_.thread(std::move(loop));
    } catch (const std::system_error& error) {
        failure = error.what();
    }
    if (running()) return true;
    logging::lifecycle().error("The %{public}s thread does not run: it could not start (%{public}s)", name_,
                               failure);
    ::close(std::exchange(wakeFd_, -1));
    return false;
}

void WakeableThread::wake() const {
    if (wakeFd_ < 0) return;
    const std::uint64_t one = 1;
    // Wakes add up in the eventfd's counter: three before a wait leave 3, and one read takes it
    // back to 0.
    static_cast<void>(::write(wakeFd_, &one, sizeof one));
}

void WakeableThread::stop() {
    // Set before the wake, so that the woken loop sees it. The descriptor is closed after the join
    // because the loop may still poll it.
    stopping_ = true;
    if (running()) {
        wake();
        thread_.join();
    }
    if (wakeFd_ >= 0) ::close(std::exchange(wakeFd_, -1));
}

short WakeableThread::wait(int fd, short events, int timeoutMs) const {
    // poll skips negative descriptors, so an `fd` of -1 leaves just the wake and the timeout.
    pollfd descriptors[2] = {{wakeFd_, POLLIN, 0}, {fd, events, 0}};
    if (::poll(descriptors, 2, timeoutMs) <= 0) return 0;
    if ((descriptors[0].revents & POLLIN) != 0) drainWake();
    return descriptors[1].revents;
}

void WakeableThread::drainWake() const {
    std::uint64_t count = 0;
    static_cast<void>(::read(wakeFd_, &count, sizeof count));
}

}  // namespace quorvane
