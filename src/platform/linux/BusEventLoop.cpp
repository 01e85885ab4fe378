/*
 * Runs an sd-bus connection's event loop and looks up the owner of a bus name. The loop handles
 * what is already queued before it waits on the bus's descriptor, for no longer than sd-bus's own
 * deadline.
 */
#include "platform/linux/BusEventLoop.h"

#include "platform/linux/WakeableThread.h"

#include <systemd/sd-bus.h>
#include <time.h>

#include <cstdint>

namespace quorvane {

bool runBusEventLoop(sd_bus* bus, const WakeableThread& thread) {
    while (!thread.stopping()) {
        int result = 0;
        // Drained first, because messages already read into sd-bus's queue no longer make the
        // descriptor readable.
        while ((result = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (result < 0) return false;
        std::uint64_t timeout = 0;
        int milliseconds = -1;
        if (sd_bus_get_timeout(bus, &timeout) > 0 && timeout != UINT64_MAX) {
            struct timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const std::uint64_t nowMicroseconds = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 +
                                                  static_cast<std::uint64_t>(now.tv_nsec) / 1000;
            // The deadline is an absolute monotonic time, so the remainder is rounded up: 1500
            // microseconds left waits 2 ms, where 1 ms would wake too early. A past deadline gives
            // 0.
            milliseconds =
                timeout > nowMicroseconds ? static_cast<int>((timeout - nowMicroseconds + 999) / 1000) : 0;
        }
        thread.wait(sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), milliseconds);
    }
    return true;
}

std::string busNameOwner(sd_bus* bus, const char* name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::string owner;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &error, &reply, "s", name) >= 0) {
        const char* found = nullptr;
        // The string belongs to the reply, so it is copied before the unref.
        if (sd_bus_message_read(reply, "s", &found) >= 0 && found != nullptr) owner = found;
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return owner;
}

}  // namespace quorvane
