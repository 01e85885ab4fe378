#include "platform/linux/ApplicationInstance.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <fmt/format.h>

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

constexpr const char* objectPath = "/com/ulvek/quorvane";
constexpr const char* applicationInterface = "org.freedesktop.Application";

}  // namespace

std::pair<SingleInstanceLock::Outcome, std::optional<SingleInstanceLock>> SingleInstanceLock::acquire(
    const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {Outcome::failed, std::nullopt};
    auto fd = std::make_unique<FileDescriptor>(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd->isOpen()) return {errno == ENOTDIR ? Outcome::notOurs : Outcome::failed, std::nullopt};
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return {Outcome::failed, std::nullopt};
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {Outcome::notOurs, std::nullopt};
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0)
        return {errno == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::failed, std::nullopt};
    return {Outcome::acquired, SingleInstanceLock(std::move(fd))};
}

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
        if (kind != "FLOCK" || access != "WRITE" || place != device) continue;
        int value = 0;
        const auto [end, failure] = std::from_chars(pid.data(), pid.data() + pid.size(), value);
        if (failure == std::errc() && end == pid.data() + pid.size() && value > 0) return value;
    }
    return std::nullopt;
}

ActivationOutcome activateRunningInstance(std::optional<int> lockHolder) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return ActivationOutcome::noAnswer;
    ActivationOutcome outcome = ActivationOutcome::noAnswer;
    sd_bus_creds* owner = nullptr;
    pid_t ownerPid = 0;
    const char* uniqueName = nullptr;
    // Only the process that holds the lock is asked, under its unique name, so that the name cannot change
    // hands between the check and the call.
    if (sd_bus_get_name_creds(bus, applicationBusName, SD_BUS_CREDS_PID | SD_BUS_CREDS_UNIQUE_NAME, &owner) <
        0) {
        outcome = ActivationOutcome::notServed;
    } else {
        const bool known = sd_bus_creds_get_pid(owner, &ownerPid) >= 0 &&
                           sd_bus_creds_get_unique_name(owner, &uniqueName) >= 0 && uniqueName != nullptr;
        if (!known || !lockHolder || ownerPid != *lockHolder) outcome = ActivationOutcome::wrongOwner;
    }
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (owner != nullptr && outcome != ActivationOutcome::wrongOwner &&
        sd_bus_message_new_method_call(bus, &call, uniqueName, objectPath, applicationInterface,
                                       "Activate") >= 0 &&
        sd_bus_message_open_container(call, 'a', "{sv}") >= 0 && sd_bus_message_close_container(call) >= 0) {
        // Two seconds: a running instance answers from its own thread at once.
        if (sd_bus_call(bus, call, 2'000'000, &error, &reply) >= 0) outcome = ActivationOutcome::activated;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_creds_unref(owner);
    sd_bus_flush_close_unref(bus);
    return outcome;
}

HandOver handOverToRunningInstance(const std::filesystem::path& folder, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool toldWaiting = false;
    while (true) {
        const ActivationOutcome outcome = activateRunningInstance(SingleInstanceLock::holder(folder));
        if (outcome != ActivationOutcome::notServed || std::chrono::steady_clock::now() >= deadline)
            return {outcome, std::nullopt};
        if (!std::exchange(toldWaiting, true))
            logging::lifecycle().notice("Quorvane is still starting; waiting for it to answer");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (auto [taken, lock] = SingleInstanceLock::acquire(folder);
            taken == SingleInstanceLock::Outcome::acquired)
            return {outcome, std::move(lock)};
    }
}

ApplicationActivationService::ApplicationActivationService(MainExecutor& main,
                                                           std::function<void()> onActivate)
    : main_(main), onActivate_(std::make_shared<std::function<void()>>(std::move(onActivate))) {
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

ApplicationActivationService::~ApplicationActivationService() {
    stopping_ = true;
    const std::uint64_t one = 1;
    static_cast<void>(::write(wakeFd_, &one, sizeof one));
    thread_.join();
    ::close(wakeFd_);
}

namespace {

// Runs on the bus thread; `userData` is the service's posting function.
int handleActivate(sd_bus_message* message, void* userData, sd_bus_error*) {
    (*static_cast<std::function<void()>*>(userData))();
    return sd_bus_reply_method_return(message, nullptr);
}

// Open and ActivateAction are not offered: the application opens no files and has no actions.
const sd_bus_vtable applicationVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Activate", "a{sv}", "", handleActivate, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

void ApplicationActivationService::run() {
    sd_bus* bus = nullptr;
    int result = sd_bus_open_user(&bus);
    // The activation runs on the main thread, and only while the service exists.
    std::function<void()> post = [this, weak = std::weak_ptr(onActivate_)] {
        main_.post([weak] {
            if (const auto handler = weak.lock(); handler && *handler) (*handler)();
        });
    };
    sd_bus_slot* slot = nullptr;
    if (result >= 0)
        result =
            sd_bus_add_object_vtable(bus, &slot, objectPath, applicationInterface, applicationVtable, &post);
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
    runBusEventLoop(bus, wakeFd_, stopping_);
    serving_ = false;
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
}

}  // namespace quorvane
