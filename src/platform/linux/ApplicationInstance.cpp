#include "platform/linux/ApplicationInstance.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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

std::filesystem::path SingleInstanceLock::defaultPath(
    const std::optional<std::filesystem::path>& runtimeFolder, const std::filesystem::path& dataFolder) {
    if (runtimeFolder && runtimeFolder->is_absolute()) {
        std::error_code error;
        if (std::filesystem::is_directory(*runtimeFolder, error))
            return *runtimeFolder / (std::string(applicationBusName) + ".lock");
    }
    return dataFolder / "instance.lock";
}

std::pair<SingleInstanceLock::Outcome, std::optional<SingleInstanceLock>> SingleInstanceLock::acquire(
    const std::filesystem::path& file) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    auto fd = std::make_unique<FileDescriptor>(
        ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd->isOpen()) return {Outcome::failed, std::nullopt};
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0)
        return {errno == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::failed, std::nullopt};
    return {Outcome::acquired, SingleInstanceLock(std::move(fd))};
}

bool activateRunningInstance() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return false;
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    bool answered = false;
    if (sd_bus_message_new_method_call(bus, &call, applicationBusName, objectPath, applicationInterface,
                                       "Activate") >= 0 &&
        sd_bus_message_open_container(call, 'a', "{sv}") >= 0 && sd_bus_message_close_container(call) >= 0) {
        // Two seconds: a running instance answers from its own thread at once.
        answered = sd_bus_call(bus, call, 2'000'000, &error, &reply) >= 0;
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return answered;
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
    if (result < 0) {
        logging::lifecycle().notice(
            "A second launch cannot reopen this one: the session bus is not available (%{public}s)",
            std::string(std::strerror(-result)));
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
