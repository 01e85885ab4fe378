#include "ui/XConnectionLossExit.h"

#include <poll.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QMetaObject>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "persistence/WorkspaceFilePrimitives.h"
#include "platform/LogCategories.h"
#include "platform/LogSinking.h"
#include "platform/Logger.h"
#include "platform/linux/WakeableThread.h"
#include "platform/x11/X11DisplayCheck.h"

namespace quorvane {
namespace {

// Process-wide: the message handler is a plain function, and the end may begin on any thread.
struct LossState {
    std::thread::id mainThread;
    QtMessageHandler previousHandler = nullptr;
    std::atomic<void*> toolkitConnection{nullptr};
    std::atomic<bool> attached{false};
    std::function<void()> stopWork;           // main thread
    std::unique_ptr<WakeableThread> watcher;  // main thread starts and stops it
    bool mainThreadEnding = false;            // main thread
    std::atomic<bool> noticed{false};
    std::atomic<bool> lineWritten{false};
    std::mutex sinkMutex;
    std::shared_ptr<LogSinking> sink;  // the log's sink, kept for the one line
};

LossState& lossState() {
    // Never destroyed: the watchdog and other threads may read it while the process ends.
    static auto* state = new LossState;
    return *state;
}

bool onMainThread() {
    return std::this_thread::get_id() == lossState().mainThread;
}

// The toolkit's message about a connection that broke: the exit follows it.
bool isBrokenConnectionMessage(const QString& text) {
    return text.startsWith(QLatin1String("The X11 connection broke"));
}

// The toolkit's message about a connection it could not make: the abort follows it.
bool isFailedConnectionMessage(const QString& text) {
    return text.contains(QLatin1String("could not connect to display"));
}

[[noreturn]] void finish() {
    LossState& state = lossState();
    if (!state.lineWritten.exchange(true)) {
        std::shared_ptr<LogSinking> sink;
        {
            const std::lock_guard lock(state.sinkMutex);
            sink = state.sink;
        }
        const Logger& lifecycle = logging::lifecycle();
        if (sink)
            sink->write(LogEntry{lifecycle.subsystem(), lifecycle.category(), LogLevel::error,
                                 XConnectionLossExit::reason});
        // A save still writing when the watchdog ends the process leaves the last complete file.
        removeTemporaryFilesOfWritesUnderWay();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(1);
    }
    // The other ender is writing the line and exits right after it.
    for (;;) ::pause();
}

// The toolkit's connection refused by a server that is there (an authorisation it does not accept, too many
// clients): the start's own failure, said as what it is. Nothing of ours runs yet, so the process ends at
// once.
[[noreturn]] void endRefused() {
    silenceLog();
    std::fprintf(stderr, "Quorvane needs an X11 desktop session: %s\n",
                 std::string(x11RefusedConnectionMessage()).c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(1);
}

// A crash while the toolkit connects to a server that has gone: it read an answer that never came. Nothing
// can run on after the fault, so the end comes at once, on the faulting thread.
[[noreturn]] void endAtFault() {
    LossState& state = lossState();
    if (!state.noticed.exchange(true)) {
        const std::lock_guard lock(state.sinkMutex);
        state.sink = silenceLog();
    }
    finish();
}

// The first notice silences the log and arms the watchdog; true for it, false for any later one.
bool beginEnd() {
    LossState& state = lossState();
    if (state.noticed.exchange(true)) return false;
    {
        const std::lock_guard lock(state.sinkMutex);
        state.sink = silenceLog();
    }
    std::thread([] {
        std::this_thread::sleep_for(XConnectionLossExit::watchdogDelay);
        finish();
    }).detach();
    return true;
}

// Waits, on a thread of its own, for the server to close the toolkit's connection: the main thread may be
// busy (connecting, or in a blocking call) when it does, and the toolkit only looks at its connection when
// the main thread processes events.
void watchToolkitConnection(const WakeableThread& thread, int connection) {
    while (!thread.stopping()) {
        const short events = thread.wait(connection, POLLRDHUP, -1);
        if ((events & POLLNVAL) != 0) return;
        if (events != 0) {
            XConnectionLossExit::notice();
            return;
        }
    }
}

void stopWatcher() {
    LossState& state = lossState();
    if (state.watcher) state.watcher->stop();
}

[[noreturn]] void endOnMainThread() {
    LossState& state = lossState();
    // Re-entered from within the stop: nothing better is left than ending now.
    if (state.mainThreadEnding) finish();
    state.mainThreadEnding = true;
    beginEnd();
    stopWatcher();
    if (state.stopWork) state.stopWork();
    finish();
}

// Whether the toolkit's connection broke; before it is known (the toolkit still connecting), whether the
// server has gone, for the warnings and fatal errors of a connection that failed half-way. A server only
// slow to answer (loaded, or a desktop still starting) has not: the message is an ordinary one.
bool toolkitLostItsServer(QtMsgType type) {
    LossState& state = lossState();
    if (state.attached.load()) return isXcbConnectionBroken(state.toolkitConnection.load());
    return type != QtDebugMsg && type != QtInfoMsg && x11ServerGone();
}

void handleToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    LossState& state = lossState();
    const bool failedConnection = isFailedConnectionMessage(text);
    if (failedConnection && !state.noticed.load() && !x11ServerGone()) endRefused();
    const bool loss = failedConnection || isBrokenConnectionMessage(text);
    if (!loss && !state.noticed.load() && !toolkitLostItsServer(type)) {
        if (state.previousHandler != nullptr) state.previousHandler(type, context, text);
        return;
    }
    // From here the message is dropped: the one line says why the process ends.
    const bool exitFollows = loss || type == QtFatalMsg;
    if (onMainThread()) {
        if (!state.mainThreadEnding) endOnMainThread();
        if (exitFollows) finish();
        return;
    }
    XConnectionLossExit::notice();
    if (exitFollows)
        for (;;) ::pause();  // the main thread or the watchdog ends the process
}

}  // namespace

XConnectionLossExit::XConnectionLossExit() {
    LossState& state = lossState();
    state.mainThread = std::this_thread::get_id();
    state.previousHandler = qInstallMessageHandler(handleToolkitMessage);
    // Xlib's own end of a connection broken while the toolkit opens its display (the toolkit's handler,
    // installed after that, reports through its messages).
    handleXlibConnectionLoss([] {
        XConnectionLossExit::notice();
        for (;;) ::pause();  // the main thread or the watchdog ends the process
    });
    // Until the watch on the toolkit's connection begins.
    handleFaultsOfLostServer(endAtFault);
}

XConnectionLossExit::~XConnectionLossExit() {
    stopHandlingFaultsOfLostServer();
    stopWatcher();
    qInstallMessageHandler(lossState().previousHandler);
}

void XConnectionLossExit::attach(std::function<void()> stopWork) {
    stopHandlingFaultsOfLostServer();
    LossState& state = lossState();
    state.stopWork = std::move(stopWork);
    if (const auto* x11 =
            qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        state.toolkitConnection = static_cast<void*>(x11->connection());
    state.attached = true;
    const int connection = xcbConnectionFileDescriptor(state.toolkitConnection.load());
    if (connection < 0) return;
    if (state.watcher) return;
    state.watcher = std::make_unique<WakeableThread>("X connection watch");
    state.watcher->start(
        [&thread = *state.watcher, connection] { watchToolkitConnection(thread, connection); });
}

void XConnectionLossExit::notice() {
    if (onMainThread()) endOnMainThread();
    if (!beginEnd()) return;
    // The main thread stops our work at its next turn, unless the toolkit's own notice brings it sooner.
    if (auto* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            application, [] { endOnMainThread(); }, Qt::QueuedConnection);
}

}  // namespace quorvane
