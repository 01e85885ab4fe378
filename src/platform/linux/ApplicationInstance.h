#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileDescriptor.h"
#include "platform/linux/WakeableThread.h"

namespace quorvane {

class MainExecutor;

// The well-known session-bus name of the running application.
inline constexpr const char* applicationBusName = "com.ulvek.quorvane";

// An exclusive lock on the data folder, held for the life of the process, so that two processes never
// write one workspace file, whatever the runtime folder holds and whatever happens to files in the folder.
class SingleInstanceLock {
public:
    enum class Outcome { acquired, heldElsewhere, failed, notOurs };

    // Creates the folder when it is missing (mode 0700) and takes the lock without waiting. A path that
    // is not a folder of the user's own is refused (`notOurs`).
    static std::pair<Outcome, std::optional<SingleInstanceLock>> acquire(const std::filesystem::path& folder);

    // The process holding the lock on `folder`, as the kernel lists it; none when nobody holds it or the
    // list cannot be read.
    static std::optional<int> holder(const std::filesystem::path& folder);

private:
    explicit SingleInstanceLock(std::unique_ptr<FileDescriptor> fd) : fd_(std::move(fd)) {}
    std::unique_ptr<FileDescriptor> fd_;
};

// How asking the running instance to reopen went.
enum class ActivationOutcome {
    activated,
    notServed,   // nobody owned the name within the wait's limit
    noAnswer,    // the owner did not answer the request
    wrongOwner,  // the name's owner is not the process holding the lock; it was not asked
    noBus,       // no session bus to ask on, or it closed during the wait
    busRefused,  // the bus answered the look-up of the name's owner with an error other than "no owner"
};

// What a launch that found the lock held came to.
struct HandOver {
    ActivationOutcome outcome = ActivationOutcome::noAnswer;
    // Taken when the holder ended while it was waited for: the launch then starts as the running instance.
    std::optional<SingleInstanceLock> lock;
    // The system's words for a `noBus` or `busRefused`.
    std::string detail;
};

// Asks the holder of the lock on `folder` to reopen: org.freedesktop.Application.Activate over the session
// bus, sent to the owner of `applicationBusName` under its unique name, and only when that owner is the
// lock's holder (the bus reports its process). A holder still starting owns its bus name only once its start
// is done, so while nobody owns the name the launch waits (said in the log, with the limit) for the bus to
// say that the name has an owner, for at most `limit`, and takes the lock if the holder ends meanwhile.
// Any other answer of the bus ends the wait at once.
HandOver handOverToRunningInstance(const std::filesystem::path& folder, std::chrono::milliseconds limit);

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
    WakeableThread thread_{"session bus activation"};
};

}  // namespace quorvane
