#include "CompositorKeyboard.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cstring>

namespace quorvane::x11test {
namespace {

constexpr const char* service = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* sessionInterface = "org.gnome.Mutter.RemoteDesktop.Session";

}  // namespace

std::unique_ptr<CompositorKeyboard> CompositorKeyboard::open(const std::string& busAddress) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    sd_bus_set_address(bus, busAddress.c_str());
    sd_bus_set_bus_client(bus, 1);
    if (const int r = sd_bus_start(bus); r < 0) {
        ADD_FAILURE() << "cannot reach the compositor's bus " << busAddress << ": " << strerror(-r);
        sd_bus_unref(bus);
        return nullptr;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const char* path = nullptr;
    std::string session;
    if (sd_bus_call_method(bus, service, "/org/gnome/Mutter/RemoteDesktop", service, "CreateSession", &error,
                           &reply, "") >= 0 &&
        sd_bus_message_read(reply, "o", &path) >= 0)
        session = path;
    sd_bus_message_unref(reply);
    if (!session.empty() &&
        sd_bus_call_method(bus, service, session.c_str(), sessionInterface, "Start", &error, nullptr, "") < 0)
        session.clear();
    if (session.empty()) {
        ADD_FAILURE() << "the compositor offers no remote desktop session: "
                      << (error.message != nullptr ? error.message : "no answer");
        sd_bus_error_free(&error);
        sd_bus_flush_close_unref(bus);
        return nullptr;
    }
    return std::unique_ptr<CompositorKeyboard>(new CompositorKeyboard(bus, std::move(session)));
}

CompositorKeyboard::~CompositorKeyboard() {
    sd_bus_call_method(bus_, service, session_.c_str(), sessionInterface, "Stop", nullptr, nullptr, "");
    sd_bus_flush_close_unref(bus_);
}

bool CompositorKeyboard::type(std::uint32_t keysym, const std::vector<std::uint32_t>& modifiers) {
    bool sent = true;
    for (const std::uint32_t modifier : modifiers) sent = key(modifier, true) && sent;
    sent = key(keysym, true) && key(keysym, false) && sent;
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        sent = key(*modifier, false) && sent;
    return sent;
}

bool CompositorKeyboard::key(std::uint32_t keysym, bool pressed) {
    return sd_bus_call_method(bus_, service, session_.c_str(), sessionInterface, "NotifyKeyboardKeysym",
                              nullptr, nullptr, "ub", keysym, static_cast<int>(pressed)) >= 0;
}

}  // namespace quorvane::x11test
