#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/FileDescriptor.h"

namespace quorvane {

class MainExecutor;

// The well-known session-bus name of the running application.
inline constexpr const char* applicationBusName = "com.ulvek.quorvane";

// An exclusive lock on a file, held for the life of the process, so that two processes never write one
// workspace file. The lock file holds nothing.
class SingleInstanceLock {
public:
    enum class Outcome { acquired, heldElsewhere, failed };

    // "<XDG_RUNTIME_DIR>/com.ulvek.quorvane.lock" when that folder is usable, else "<data
    // folder>/instance.lock".
    static std::filesystem::path defaultPath(const std::optional<std::filesystem::path>& runtimeFolder,
                                             const std::filesystem::path& dataFolder);

    // Creates the file (mode 0600; no link followed) and takes the lock without waiting.
    static std::pair<Outcome, std::optional<SingleInstanceLock>> acquire(const std::filesystem::path& file);

private:
    explicit SingleInstanceLock(std::unique_ptr<FileDescriptor> fd) : fd_(std::move(fd)) {}
    std::unique_ptr<FileDescriptor> fd_;
};

// Asks the running instance to reopen: org.freedesktop.Application.Activate on `applicationBusName` over
// the session bus. False when there is no session bus or nobody answered.
bool activateRunningInstance();

// Answers org.freedesktop.Application.Activate on the session bus under `applicationBusName`, on a
// thread of its own; each call runs `onActivate` on the main executor. Without a session bus, or when
// the name cannot be owned, nothing is served (said once in the log). The executor must outlive it.
class ApplicationActivationService {
public:
    ApplicationActivationService(MainExecutor& main, std::function<void()> onActivate);
    ~ApplicationActivationService();
    ApplicationActivationService(const ApplicationActivationService&) = delete;
    ApplicationActivationService& operator=(const ApplicationActivationService&) = delete;

    // True once the name is owned and the method served.
    bool isServing() const { return serving_.load(); }

private:
    void run();

    MainExecutor& main_;
    std::shared_ptr<std::function<void()>> onActivate_;
    std::atomic<bool> serving_{false};
    std::atomic<bool> stopping_{false};
    int wakeFd_ = -1;
    std::thread thread_;
};

}  // namespace quorvane
