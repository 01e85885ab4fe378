/*
 * Lets one process at a time hold a folder's lock, and lets another launch ask the holder to
 * reopen over the session bus. The lock decides who runs; the bus name only tells whom to ask. The
 * asking side finds the holder's pid, compares it with the name's owner and calls Activate,
 * retrying both name and lock while nobody owns the name. The serving side owns the name on its
 * own thread and posts each activation to the main executor.
 */
#include "platform/linux/ApplicationInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "async/Executor.h"
#include "platform/LogCategories.h"
#include "platform/linux/BusEventLoop.h"

namespace quorvane {

namespace {

// The asking and the serving side share these two constants, so the object called is the one
// exported.
constexpr const char* objectPath = "/com/ulvek/quorvane";
constexpr const char* applicationInterface = "org.freedesktop.Application";

}  // namespace

// Locks the folder itself, so no lock file is left behind. The lock lasts while the descriptor is
// open, which is why the descriptor moves into the returned object.
std::pair<SingleInstanceLock::Outcome, std::optional<SingleInstanceLock>> SingleInstanceLock::acquire(
    const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    // Mode 0700 applies only to a folder created here. EEXIST also covers a plain file of that
    // name, which the open below reports as ENOTDIR.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {Outcome::failed, std::nullopt};
    auto fd = std::make_unique<FileDescriptor>(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd->isOpen()) return {errno == ENOTDIR ? Outcome::notOurs : Outcome::failed, std::nullopt};
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return {Outcome::failed, std::nullopt};
    // The owner is checked on the open descriptor, not the path, so the folder checked is the one
    // that gets locked.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {Outcome::notOurs, std::nullopt};
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of blocking the launch.
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0)
        return {errno == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::failed, std::nullopt};
    return {Outcome::acquired, SingleInstanceLock(std::move(fd))};
}

// Finds the holder's pid by matching the folder's device and inode in the kernel's lock table.
// None means that no holder could be read, which includes a missing folder.
std::optional<int> SingleInstanceLock::holder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 4242 08:02:131090 0 EOF"; a waiter's line carries "->" after the number.
    const std::string device = fmt::format("{:02x}:{:02x}:{}", major(info.st_dev), minor(info.st_dev),
                                           static_cast<unsigned long long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, place;
        if (!(fields >> number >> kind >> mode >> access >> pid >> place)) continue;
        // On a waiter's line the second field is "->", so kind does not match and only a holder's
        // line gets through.
        if (kind != "FLOCK" || access != "WRITE" || place != device) continue;
        int value = 0;
        const auto [end, failure] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
        if (failure == std::errc() && end == pid.data() + pid.size() && value > 0) return value;
    }
    return std::nullopt;
}

namespace {

// How often the lock is tried while the name is waited for: a holder that ends may never have owned it.
constexpr auto lockRetryInterval = std::chrono::milliseconds(100);

// sd-bus calls return a negative errno value, hence the sign change.
std::string busErrorText(int result) {
    return std::strerror(-result);
}

// Asks the owner of the application's name to reopen when that owner is `lockHolder`; `notServed` while
// nobody owns the name.
HandOver activateOwner(sd_bus* bus, std::optional<int> lockHolder) {
    sd_bus_creds* owner = nullptr;
    // Only the process that holds the lock is asked, under its unique name, so that the name cannot change
    // hands between the check and the call.
    const int found =
        sd_bus_get_name_creds(bus, applicationBusName, SD_BUS_CREDS_PID | SD_BUS_CREDS_UNIQUE_NAME, &owner);
    // The bus says "name has no owner" as ENXIO.
    if (found == -ENXIO) return {ActivationOutcome::notServed, std::nullopt, {}};
    // A lookup can fail with the connection still open, which counts as a refusal, or because the
    // connection is gone.
    if (found < 0)
        return {sd_bus_is_open(bus) > 0 ? ActivationOutcome::busRefused : ActivationOutcome::noBus,
                std::nullopt, busErrorText(found)};
    pid_t ownerPid = 0;
    const char* uniqueName = nullptr;
    const bool known = sd_bus_creds_get_pid(owner, &ownerPid) >= 0 &&
                       sd_bus_creds_get_unique_name(owner, &uniqueName) >= 0 && uniqueName != nullptr;
    HandOver result{ActivationOutcome::wrongOwner, std::nullopt, {}};
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // Without a known holder, or with another pid, nothing is called and the outcome stays
    // wrongOwner.
    if (known && lockHolder && ownerPid == *lockHolder) {
        // Set before the call is built, so a failure at any step below leaves noAnswer.
        result.outcome = ActivationOutcome::noAnswer;
        // Two seconds: a running instance answers from its own thread at once.
        if (sd_bus_message_new_method_call(bus, &call, uniqueName, objectPath, applicationInterface,
                                           "Activate") >= 0 &&
            sd_bus_message_open_container(call, 'a', "{sv}") >= 0 &&
            sd_bus_message_close_container(call) >= 0 &&
            sd_bus_call(bus, call, 2'000'000, &error, &reply) >= 0)
            result.outcome = ActivationOutcome::activated;
    }
    // Calls that were never made leave null pointers here, which these functions accept. The
    // owner's credentials go last because uniqueName points into them.
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_creds_unref(owner);
    return result;
}

// Alternates between asking the name's owner and trying the lock, until there is an answer other
// than notServed, the lock is taken, the bus fails or the limit passes.
HandOver waitForOwner(sd_bus* bus, const std::filesystem::path& folder, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    // The match comes before the first look, so that an owner arriving in between is not missed.
    bool ownerChanged = false;
    const int matched = sd_bus_add_match(
        bus, nullptr,
        fmt::format("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='{}'",
                    applicationBusName)
            .c_str(),
        [](sd_bus_message*, void* changed, sd_bus_error*) -> int {
            *static_cast<bool*>(changed) = true;
            return 0;
        },
        &ownerChanged);
    if (matched < 0) return {ActivationOutcome::busRefused, std::nullopt, busErrorText(matched)};
    bool toldWaiting = false;
    for (;;) {
        HandOver asked = activateOwner(bus, SingleInstanceLock::holder(folder));
        // The deadline is tested after asking, so even a limit of zero asks once.
        if (asked.outcome != ActivationOutcome::notServed || Clock::now() >= deadline) return asked;
        if (!std::exchange(toldWaiting, true))
            logging::lifecycle().notice(
                "Quorvane is still starting; waiting up to %{public}s s for it to answer",
                fmt::format("{:g}", static_cast<double>(limit.count()) / 1000));
        // Until the name changes hands, the limit, or the next try of the lock.
        ownerChanged = false;
        // With a limit of 250 ms the rounds start at about 0, 100, 200 and 250 ms, since the last
        // wait is cut to what is left.
        const auto until = std::min(deadline, Clock::now() + lockRetryInterval);
        while (!ownerChanged) {
            const int processed = sd_bus_process(bus, nullptr);
            if (processed < 0) return {ActivationOutcome::noBus, std::nullopt, busErrorText(processed)};
            // A positive result means that more messages may be queued, so they are handled before
            // sleeping.
            if (processed > 0) continue;
            const auto now = Clock::now();
            if (now >= until) break;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - now);
            const int waited = sd_bus_wait(bus, static_cast<std::uint64_t>(left.count()));
            // A signal only cuts this sleep short; the loop works out the remaining time again.
            if (waited < 0 && waited != -EINTR)
                return {ActivationOutcome::noBus, std::nullopt, busErrorText(waited)};
        }
        // The previous holder let go, so this process now has the lock. This is the only result
        // that carries one, and the caller must keep it to stay the single instance.
        if (auto [taken, lock] = SingleInstanceLock::acquire(folder);
            taken == SingleInstanceLock::Outcome::acquired)
            return {ActivationOutcome::notServed, std::move(lock), {}};
    }
}

}  // namespace

// The folder must be the one given to acquire, because the holder is looked up by it. The call
// blocks for up to about the limit, plus the time a last request takes.
HandOver handOverToRunningInstance(const std::filesystem::path& folder, std::chrono::milliseconds limit) {
    sd_bus* bus = nullptr;
    const int opened = sd_bus_open_user(&bus);
    if (opened < 0) return {ActivationOutcome::noBus, std::nullopt, busErrorText(opened)};
    HandOver result = waitForOwner(bus, folder, limit);
    sd_bus_flush_close_unref(bus);
    return result;
}

ApplicationActivationService::ApplicationActivationService(MainExecutor& main,
                                                           std::function<void()> onActivate)
    : main_(main), onActivate_(std::make_shared<std::function<void()>>(std::move(onActivate))) {
    // Started in the body, once main_ and onActivate_ are set, because run() uses both.
    thread_.start([this] { run(); });
}

ApplicationActivationService::~ApplicationActivationService() {
    // Stopped while the members still exist, because run() uses them from the other thread.
    thread_.stop();
}

namespace {

// Runs on the bus thread; `userData` is the service's posting function.
int handleActivate(sd_bus_message* message, void* userData, sd_bus_error*) {
    (*static_cast<std::function<void()>*>(userData))();
    // The reply goes out once the activation is posted, without waiting for the main thread, so a
    // slow handler does not use up the caller's two seconds.
    return sd_bus_reply_method_return(message, nullptr);
}

// Open and ActivateAction are not offered: the application opens no files and has no actions.
const sd_bus_vtable applicationVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Activate", "a{sv}", "", handleActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Each setup step runs only if the one before succeeded, so result keeps the first failure. A
// failure is logged and ends the thread's work; the application runs on without the service.
void ApplicationActivationService::run() {
    sd_bus* bus = nullptr;
    int result = sd_bus_open_user(&bus);
    // The activation runs on the main thread, and only while the service exists.
    std::function<void()> post = [this, weak = std::weak_ptr(onActivate_)] {
        main_.post([weak] {
            // The locked pointer keeps the function alive during the call, even if the handler
            // destroys the service.
            if (const auto handler = weak.lock(); handler && *handler) (*handler)();
        });
    };
    // The exported object receives the address of post, so the slot must be released before post
    // goes out of scope.
    sd_bus_slot* slot = nullptr;
    if (result >= 0)
        result =
            sd_bus_add_object_vtable(bus, &slot, objectPath, applicationInterface, applicationVtable, &post);
    // The name is requested after the object is exported, so whoever sees the name can already
    // call Activate. Without flags the request does not queue: a name owned elsewhere gives
    // -EEXIST.
    if (result >= 0) result = sd_bus_request_name(bus, applicationBusName, 0);
    if (result == -EEXIST) {
        logging::lifecycle().notice(
            "A second launch cannot reopen this one: another process owns %{public}s on the session bus",
            std::string(applicationBusName));
    } else if (result < 0) {
        logging::lifecycle().notice(
            "A second launch cannot reopen this one: the session bus is not available (%{public}s)",
            std::string(std::strerror(-result)));
    }
    if (result < 0) {
        sd_bus_slot_unref(slot);
        sd_bus_flush_close_unref(bus);
        return;
    }
    serving_ = true;
    runBusEventLoop(bus, thread_);
    serving_ = false;
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
}

}  // namespace quorvane
