#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace quorvane {

// Turns SIGTERM, SIGINT and SIGHUP (the terminal it was started from closed) into a call on the main
// thread: the handlers only write a byte to a pipe, and a socket notifier on Qt's event loop reads it and
// calls `onQuit`. A SIGHUP ignored when the process started (nohup) stays ignored. One at a time per process.
class QuitSignalNotifier {
public:
    explicit QuitSignalNotifier(std::function<void()> onQuit);
    ~QuitSignalNotifier();
    QuitSignalNotifier(const QuitSignalNotifier&) = delete;
    QuitSignalNotifier& operator=(const QuitSignalNotifier&) = delete;

    // False when the pipe or the handlers could not be installed.
    bool isInstalled() const { return notifier_ != nullptr; }

private:
    std::function<void()> onQuit_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace quorvane
