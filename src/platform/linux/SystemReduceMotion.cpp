/*
 * Follows one desktop setting over the session bus and keeps its latest value in an atomic that
 * other threads can read without waiting. The constructor starts a thread that connects,
 * subscribes to the change signal, reads the current value and then stays in the bus event loop
 * until the destructor wakes it. The signal handler and the first read both pass through
 * readVariantValue and reducedMotionOf, so they judge a value alike. If connecting or subscribing
 * fails, the thread logs a notice and ends, and the value stays false.
 */
#include "platform/linux/SystemReduceMotion.h"

#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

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
constexpr std::string_view reducedMotion = "reduced-motion";

// Reads a variant holding an unsigned integer; the older Read method wraps it in one more variant.
std::optional<std::uint32_t> readVariantValue(sd_bus_message* message) {
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(message, nullptr, &contents) < 0 || contents == nullptr) return std::nullopt;
    // A reply holding a variant in a variant is opened one layer per call: the first call sees "v"
    // and enters, the second sees "u" and reads the number. Another content type gives none.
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

// The current value, by ReadOne, else by the older Read.
std::optional<bool> readSetting(sd_bus* bus) {
    // Read is tried only when the ReadOne call itself fails. An answer with an unusable value ends
    // the search, since the portal has spoken.
    for (const char* method : {"ReadOne", "Read"}) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        std::optional<bool> setting;
        bool answered = false;
        // The arguments are C strings; data() will do because both views cover whole string
        // literals, which end in a zero.
        if (sd_bus_call_method(bus, portalName, portalPath, settingsInterface, method, &error, &reply, "ss",
                               appearance.data(), reducedMotion.data()) >= 0) {
            answered = true;
            if (const auto value = readVariantValue(reply)) setting = reducedMotionOf(*value);
        }
        // Runs after a failed call as well: the unref accepts a null reply, and freeing the error
        // releases whatever the call stored in it.
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        if (answered) return setting;
    }
    return std::nullopt;
}

}  // namespace

// None keeps an unknown value apart from a plain "no"; the callers here turn it into false.
std::optional<bool> reducedMotionOf(std::uint32_t value) {
    if (value == 0) return false;
    if (value == 1) return true;
    return std::nullopt;
}

SystemReduceMotion::SystemReduceMotion() {
    // The descriptor has to exist before the thread starts, because run hands it to the event
    // loop.
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    thread_ = std::thread([this] { run(); });
}

SystemReduceMotion::~SystemReduceMotion() {
    // The flag is set before the write, so a loop woken by the descriptor finds it already set.
    // The join comes before the close, so the thread cannot use a closed descriptor.
    stopping_ = true;
    const std::uint64_t one = 1;
    static_cast<void>(::write(wakeFd_, &one, sizeof one));
    thread_.join();
    ::close(wakeFd_);
}

void SystemReduceMotion::run() {
    sd_bus* bus = nullptr;
    int result = sd_bus_open_user(&bus);
    if (result >= 0) {
        // Subscribing comes before the first read, so a change between the two is not lost. Its
        // signal waits in the connection's queue until the event loop runs and then replaces the
        // value just read.
        result = sd_bus_match_signal(
            bus, nullptr, portalName, portalPath, settingsInterface, "SettingChanged",
            [](sd_bus_message* message, void* self, sd_bus_error*) -> int {
                const char* sender = sd_bus_message_get_sender(message);
                // A signal carries the sender's unique name, not the portal's well-known one, so
                // the current owner is looked up for the comparison.
                if (sender == nullptr || busNameOwner(sd_bus_message_get_bus(message), portalName) != sender)
                    return 0;
                const char* space = nullptr;
                const char* key = nullptr;
                // `space` and `key` are compared by content, as the other side is a string_view.
                // Changes to other settings arrive here too and are passed over.
                if (sd_bus_message_read(message, "ss", &space, &key) < 0 || space != appearance ||
                    key != reducedMotion) {
                    return 0;
                }
                // A number of unknown meaning resets the setting to false, while a value that is
                // not an unsigned integer leaves the last one in place.
                if (const auto value = readVariantValue(message))
                    static_cast<SystemReduceMotion*>(self)->reduceMotion_ =
                        reducedMotionOf(*value).value_or(false);
                return 0;
            },
            this);
    }
    // sd-bus returns errors as negative errno values, hence the sign change for strerror. The bus
    // may still be null here, which the unref accepts.
    if (result < 0) {
        logging::lifecycle().notice("No reduce-motion setting: the session bus is not available (%{public}s)",
                                    std::string(std::strerror(-result)));
        sd_bus_unref(bus);
        return;
    }
    reduceMotion_ = readSetting(bus).value_or(false);
    runBusEventLoop(bus, wakeFd_, stopping_);
    sd_bus_flush_close_unref(bus);
}

}  // namespace quorvane
