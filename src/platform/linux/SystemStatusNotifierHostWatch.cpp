/*
 * Asks the tray watcher on the session bus whether a host is registered, and asks again after each
 * signal that may change the answer. The constructor starts a thread on run(), which subscribes,
 * takes a first reading and then stays in the bus loop. Readings pass through follow(), which
 * drops repeats, to post(), which hands them to the main executor.
 */
#include "platform/linux/SystemStatusNotifierHostWatch.h"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "async/Executor.h"
#include "platform/LogCategories.h"
#include "platform/linux/BusEventLoop.h"

namespace quorvane {
namespace {

constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* watcherPath = "/StatusNotifierWatcher";

// A step that fails short-circuits the rest and counts as no host; the release calls below accept
// pointers that are still null.
bool hostRegistered(sd_bus* bus) {
    sd_bus_message* call = nullptr;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // sd-bus stores a D-Bus boolean in an int, so a bool here would be overrun.
    int registered = 0;
    const bool read =
        sd_bus_message_new_method_call(bus, &call, watcherName, watcherPath,
                                       "org.freedesktop.DBus.Properties", "Get") >= 0 &&
        sd_bus_message_append(call, "ss", watcherName, "IsStatusNotifierHostRegistered") >= 0 &&
        sd_bus_call(bus, call, SystemStatusNotifierHostWatch::answerMicroseconds, &error, &reply) >= 0 &&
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
    // Without its thread the watch answers at once that no host is known.
    if (!thread_.start([this] { run(); })) post(false);
}

// Joins the thread while the members that run() uses still exist.
SystemStatusNotifierHostWatch::~SystemStatusNotifierHostWatch() {
    thread_.stop();
}

void SystemStatusNotifierHostWatch::run() {
    sd_bus* bus = nullptr;
    const int opened = sd_bus_open_user(&bus);
    if (opened < 0) {
        logging::lifecycle().notice(
            "The tray's host is not followed: the session bus is not available (%{public}s)",
            std::string(std::strerror(-opened)));
        post(false);
        return;
    }
    // The handler reads the property afresh instead of trusting the signal's kind. A watcher that
    // left the bus fails the call and so reads as false.
    const sd_bus_message_handler_t reread = [](sd_bus_message* message, void* self, sd_bus_error*) -> int {
        static_cast<SystemStatusNotifierHostWatch*>(self)->follow(sd_bus_message_get_bus(message));
        return 0;
    };
    // No slot is kept for the matches, so they last as long as the bus connection.
    int matched =
        sd_bus_add_match(bus, nullptr,
                         "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                         "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'",
                         reread, this);
    if (matched >= 0)
        matched = sd_bus_match_signal(bus, nullptr, nullptr, watcherPath, watcherName,
                                      "StatusNotifierHostRegistered", reread, this);
    if (matched >= 0)
        matched = sd_bus_match_signal(bus, nullptr, nullptr, watcherPath, watcherName,
                                      "StatusNotifierHostUnregistered", reread, this);
    if (matched < 0) {
        logging::lifecycle().notice(
            "The tray's host is not followed: the session bus refused its matches (%{public}s)",
            std::string(std::strerror(-matched)));
        post(false);
    } else {
        // The first answer comes after the matches, so that no change after it goes unseen.
        follow(bus);
        if (!runBusEventLoop(bus, thread_))
            logging::lifecycle().notice("The session bus closed: the tray's host is no longer followed");
    }
    sd_bus_flush_close_unref(bus);
}

// The first reading is posted even when it equals the initial value: with registered_ false and a
// reading of false, answered_ is still false, so post() runs. A second false returns early.
void SystemStatusNotifierHostWatch::follow(sd_bus* bus) {
    const bool now = hostRegistered(bus);
    if (registered_.exchange(now) == now && answered_) return;
    post(now);
}

void SystemStatusNotifierHostWatch::post(bool registered) {
    answered_ = true;
    registered_ = registered;
    if (thread_.stopping()) return;
    // Only while the watch exists, and only the newest answer.
    main_.post([weak = std::weak_ptr(changed_), this, registered] {
        // The weak pointer must lock before `this` is touched, since the watch may be gone by
        // then. If true and then false are posted before the executor runs, the first task finds
        // registered_ false and drops its stale true.
        if (const auto changed = weak.lock(); changed && *changed && registered_.load() == registered)
            (*changed)(registered);
    });
}

}  // namespace quorvane
