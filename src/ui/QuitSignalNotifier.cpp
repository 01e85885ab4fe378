/*
 * Carries quit signals to Qt's event loop over a non-blocking pipe. Its ends are file-level
 * because the handler receives only the signal number. The notifier is made last, so it stays null
 * if the pipe, SIGTERM or SIGINT setup fails.
 */
#include "ui/QuitSignalNotifier.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <utility>

namespace quorvane {

namespace {

int pipeEnds[2] = {-1, -1};
// Whether SIGHUP was caught here: one ignored at the start (nohup) stays ignored.
bool hangUpCaught = false;

void writeSignal(int) {
    // The write may change errno under the code the signal interrupted.
    const int saved = errno;
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a pending quit.
    static_cast<void>(::write(pipeEnds[1], &byte, 1));
    errno = saved;
}

}  // namespace

QuitSignalNotifier::QuitSignalNotifier(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, nullptr) != 0 || ::sigaction(SIGINT, &action, nullptr) != 0) return;
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        hangUpCaught = ::sigaction(SIGHUP, &action, nullptr) == 0;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char buffer[64];
        // Drains the pipe until the non-blocking read finds it empty: three signals caught before
        // this turn leave three bytes but make one call.
        while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
        }
        if (onQuit_) onQuit_();
    });
}

QuitSignalNotifier::~QuitSignalNotifier() {
    notifier_.reset();
    struct sigaction action {};
    // Default handling returns before the pipe closes, or a late signal would write to a closed or
    // reused descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    if (hangUpCaught) ::sigaction(SIGHUP, &action, nullptr);
    hangUpCaught = false;
    for (int& end : pipeEnds) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

}  // namespace quorvane
