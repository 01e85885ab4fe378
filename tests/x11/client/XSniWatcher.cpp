// A StatusNotifierItem watcher for the X tests, on the session bus of its environment: it owns
// org.kde.StatusNotifierWatcher, says a host is registered, prints "ready" once it owns the name and
// "registered <service>" for each item, and on the input line "activate <x> <y>" calls the last item's
// Activate(x, y) as a tray host does on a click ("contextmenu" its ContextMenu on a right click,
// "secondaryactivate" its SecondaryActivate on a middle click), answering "ok" or "error <reason>".
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The object path serves both the vtable registration in main and the signal registerItem emits,
// so the two must stay the same for a listener to match the signal to the object.
constexpr const char* watcherPath = "/StatusNotifierWatcher";
constexpr const char* watcherInterface = "org.kde.StatusNotifierWatcher";

// Bus names in order of registration, shared by the handlers and by call, which takes the last one
// as its target. A name that registers twice is listed twice. The handlers run inside
// sd_bus_process on the one thread, so there is no lock.
std::vector<std::string> items;

int registerItem(sd_bus_message* message, void*, sd_bus_error*) {
    const char* service = nullptr;
    if (sd_bus_message_read(message, "s", &service) < 0) return -EINVAL;
    // An item may name itself by a path only; then its bus name is the sender.
    std::string name = service;
    // For example, "/some/path" sent by ":1.42" is stored as ":1.42", while a bus name is kept as
    // it came; call needs a name the bus can deliver to.
    if (name.empty() || name.front() == '/') name = sd_bus_message_get_sender(message);
    items.push_back(name);
    std::printf("registered %s\n", name.c_str());
    std::fflush(stdout);
    sd_bus_emit_signal(sd_bus_message_get_bus(message), watcherPath, watcherInterface,
                       "StatusNotifierItemRegistered", "s", name.c_str());
    return sd_bus_reply_method_return(message, "");
}

int registerHost(sd_bus_message* message, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "");
}

int itemsProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                  sd_bus_error*) {
    // The result carries the first failure through the loop: after a negative value nothing more
    // is appended and that value goes back to sd-bus. With no items the container is still opened
    // and closed, giving an empty array.
    int result = sd_bus_message_open_container(reply, 'a', "s");
    for (const std::string& item : items)
        if (result >= 0) result = sd_bus_message_append(reply, "s", item.c_str());
    return result < 0 ? result : sd_bus_message_close_container(reply);
}

int hostProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
    return sd_bus_message_append(reply, "b", 1);
}

int versionProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                    sd_bus_error*) {
    return sd_bus_message_append(reply, "i", 0);
}

const sd_bus_vtable vtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("RegisterStatusNotifierItem", "s", "", registerItem, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("RegisterStatusNotifierHost", "s", "", registerHost, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("RegisteredStatusNotifierItems", "as", itemsProperty, 0, 0),
    SD_BUS_PROPERTY("IsStatusNotifierHostRegistered", "b", hostProperty, 0, 0),
    SD_BUS_PROPERTY("ProtocolVersion", "i", versionProperty, 0, 0),
    SD_BUS_SIGNAL("StatusNotifierItemRegistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierItemUnregistered", "s", 0),
    SD_BUS_SIGNAL("StatusNotifierHostRegistered", "", 0),
    SD_BUS_VTABLE_END,
};

// Blocks until the item replies or the call fails, so main prints exactly one answer per command
// and handles no further input meanwhile.
std::string call(sd_bus* bus, const char* method, int x, int y) {
    if (items.empty()) return "error no item";
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int result = sd_bus_call_method(bus, items.back().c_str(), "/StatusNotifierItem",
                                          "org.kde.StatusNotifierItem", method, &error, nullptr, "ii", x, y);
    std::string answer =
        result >= 0 ? "ok" : std::string("error ") + (error.message ? error.message : "failed");
    // The answer has copied the message by now; freeing the error sooner would leave its text
    // dangling.
    sd_bus_error_free(&error);
    return answer;
}

}  // namespace

int main() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return 1;
    sd_bus_slot* slot = nullptr;
    // The object goes up before the name is requested, so whoever sees the name appear finds the
    // methods in place. With flags 0 the request fails instead of queueing when the name is
    // already owned, and the process ends with 1.
    if (sd_bus_add_object_vtable(bus, &slot, watcherPath, watcherInterface, vtable, nullptr) < 0 ||
        sd_bus_request_name(bus, "org.kde.StatusNotifierWatcher", 0) < 0) {
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string pending;
    for (;;) {
        // Drains what sd-bus has already read into its own queue; poll would not report those
        // messages, since the socket no longer holds them.
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {0, POLLIN, 0}};
        if (::poll(fds, 2, 200) < 0) break;
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char buffer[256];
            const ssize_t count = ::read(0, buffer, sizeof buffer);
            if (count <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(count));
            // One read can bring half a line or several: "activate 5" stays in pending until " 7"
            // and the newline arrive. Numbers left out stay 0.
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::istringstream line(pending.substr(0, end));
                pending.erase(0, end + 1);
                std::string command;
                int x = 0, y = 0;
                line >> command >> x >> y;
                const char* method = command == "activate"            ? "Activate"
                                     : command == "contextmenu"       ? "ContextMenu"
                                     : command == "secondaryactivate" ? "SecondaryActivate"
                                                                      : nullptr;
                std::printf("%s\n",
                            method != nullptr ? call(bus, method, x, y).c_str() : "error unknown command");
                std::fflush(stdout);
            }
        }
    }
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(bus);
    return 0;
}
