#include "platform/linux/SystemStatusNotifierHostWatch.h"

#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "async/Executor.h"
#include "platform/linux/BusEventLoop.h"

namespace quorvane {
namespace {

constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";
// A watcher answers at once; one that does not within this is taken for absent until it signals.
constexpr std::uint64_t answerMicroseconds = 1'000'000;

bool hostRegistered(sd_bus* bus) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int registered = 0;
    const bool read = sd_bus_message_new_method_call(bus, &call, watcherName, watcherPath,
                                                     "org.freedesktop.DBus.Properties", "Get") >= 0 &&
                      sd_bus_message_append(call, "ss", watcherName, "IsStatusNotifierHostRegistered") >= 0 &&
                      sd_bus_call(bus, call, answerMicroseconds, &error, &reply) >= 0 &&
                      sd_bus_message_read(reply, "v", "b", &registered) >= 0;
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_message_unref(call);
    return read && registered != 0;
}

}  // namespace

SystemStatusNotifierHostWatch::SystemStatusNotifierHostWatch(Executor& main,
                                                             std::function<void(bool)> changed)
    : main_(main), changed_(std::make_shared<std::function<void(bool)>>(std::move(changed))) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) >= 0) registered_ = hostRegistered(bus);
    sd_bus_flush_close_unref(bus);
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

SystemStatusNotifierHostWatch::~SystemStatusNotifierHostWatch() {
    stopping_ = true;
    const std::uint64_t one = 1;
    static_cast<void>(::write(wakeFd_, &one, sizeof one));
    thread_.join();
    ::close(wakeFd_);
}

void SystemStatusNotifierHostWatch::run() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return;
    const sd_bus_message_handler_t reread = [](sd_bus_message* message, void* self, sd_bus_error*) -> int {
        static_cast<SystemStatusNotifierHostWatch*>(self)->follow(sd_bus_message_get_bus(message));
        return 0;
    };
    const bool matched =
        sd_bus_add_match(bus, nullptr,
                         "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                         "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'",
                         reread, this) >= 0 &&
        sd_bus_match_signal(bus, nullptr, nullptr, watcherPath, watcherName, "StatusNotifierHostRegistered",
                            reread, this) >= 0 &&
        sd_bus_match_signal(bus, nullptr, nullptr, watcherPath, watcherName, "StatusNotifierHostUnregistered",
                            reread, this) >= 0;
    if (matched) {
        // A change between the first read and the matches.
        follow(bus);
        runBusEventLoop(bus, wakeFd_, stopping_);
    }
    sd_bus_flush_close_unref(bus);
}

void SystemStatusNotifierHostWatch::follow(sd_bus* bus) {
    const bool now = hostRegistered(bus);
    if (registered_.exchange(now) == now || stopping_) return;
    // Only while the watch exists, and only the newest answer.
    main_.post([weak = std::weak_ptr(changed_), this, now] {
        if (const auto changed = weak.lock(); changed && *changed && registered_.load() == now)
            (*changed)(now);
    });
}

}  // namespace quorvane
