#include "platform/linux/SystemDesktopAppearance.h"

#include <systemd/sd-bus.h>

#include <array>
#include <cstring>
#include <string_view>

#include "platform/LogCategories.h"
#include "platform/linux/BusEventLoop.h"

namespace quorvane {
namespace {

constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
constexpr std::string_view appearance = "org.freedesktop.appearance";
constexpr std::array<const char*, 3> keys{"color-scheme", "contrast", "reduced-motion"};

// Reads a variant holding an unsigned integer; the older Read method wraps it in one more variant.
std::optional<std::uint32_t> readVariantValue(sd_bus_message* message) {
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, nullptr, &contents) < 0 || contents == nullptr) return std::nullopt;
    if (std::string_view(contents) == "v") {
        if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, "v") < 0) return std::nullopt;
        return readVariantValue(message);
    }
    if (std::string_view(contents) != "u") return std::nullopt;
    std::uint32_t value = 0;
    if (sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, "u") < 0 ||
        sd_bus_message_read(message, "u", &value) < 0) {
        return std::nullopt;
    }
    return value;
}

// The current value of one setting, by ReadOne, else by the older Read.
std::optional<std::uint32_t> readSetting(sd_bus* bus, const char* key) {
    for (const char* method : {"ReadOne", "Read"}) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::optional<std::uint32_t> value;
        bool answered = false;
        if (sd_bus_call_method(bus, portalName, portalPath, settingsInterface, method, &error, &reply, "ss",
                               appearance.data(), key) >= 0) {
            answered = true;
            value = readVariantValue(reply);
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (answered) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<bool> reducedMotionOf(std::uint32_t value) {
    if (value == 0) return false;
    if (value == 1) return true;
    return std::nullopt;
}

std::optional<DesktopColorScheme> colorSchemeOf(std::uint32_t value) {
    switch (value) {
        case 0:
            return DesktopColorScheme::noPreference;
        case 1:
            return DesktopColorScheme::dark;
        case 2:
            return DesktopColorScheme::light;
        default:
            return std::nullopt;
    }
}

std::optional<bool> increasedContrastOf(std::uint32_t value) {
    return reducedMotionOf(value);
}

SystemDesktopAppearance::SystemDesktopAppearance(Executor* main, std::function<bool()> compositing)
    : main_(main), compositing_(std::move(compositing)) {
    thread_.start([this] { run(); });
}

SystemDesktopAppearance::~SystemDesktopAppearance() {
    thread_.stop();
}

DesktopAppearance SystemDesktopAppearance::desktopAppearance() {
    return {colorScheme_.load(), reduceMotion_.load(), increasedContrast_.load(),
            compositing_ && compositing_()};
}

bool SystemDesktopAppearance::apply(std::string_view key, std::uint32_t value) {
    bool changed = false;
    if (key == "color-scheme") {
        const auto scheme = colorSchemeOf(value);
        if (!scheme) return false;
        changed = colorScheme_.exchange(*scheme) != *scheme;
    } else if (key == "contrast" || key == "reduced-motion") {
        const auto on = reducedMotionOf(value);
        if (!on) return false;
        auto& flag = key == "contrast" ? increasedContrast_ : reduceMotion_;
        changed = flag.exchange(*on) != *on;
    } else {
        return false;
    }
    if (changed && main_ != nullptr) subscribers_.announce(*main_);
    return true;
}

void SystemDesktopAppearance::run() {
    sd_bus* bus = nullptr;
    int result = sd_bus_open_user(&bus);
    if (result >= 0) {
        result = sd_bus_match_signal(
            bus, nullptr, portalName, portalPath, settingsInterface, "SettingChanged",
            [](sd_bus_message* message, void* self, sd_bus_error*) -> int {
                const char* sender = sd_bus_message_get_sender(message);
                if (sender == nullptr || busNameOwner(sd_bus_message_get_bus(message), portalName) != sender)
                    return 0;
                const char* space = nullptr;
                const char* key = nullptr;
                if (sd_bus_message_read(message, "ss", &space, &key) < 0 || space != appearance) return 0;
                if (const auto value = readVariantValue(message))
                    static_cast<SystemDesktopAppearance*>(self)->apply(key, *value);
                return 0;
            },
            this);
    }
    if (result < 0) {
        logging::lifecycle().notice(
            "No desktop appearance settings: the session bus is not available (%{public}s)",
            std::string(std::strerror(-result)));
        sd_bus_unref(bus);
        return;
    }
    for (const char* key : keys) {
        if (const auto value = readSetting(bus, key)) apply(key, *value);
    }
    runBusEventLoop(bus, thread_);
    sd_bus_flush_close_unref(bus);
}

}  // namespace quorvane
