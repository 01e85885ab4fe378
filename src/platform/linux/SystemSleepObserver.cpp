/*
 * Turns logind's PrepareForSleep signal into sleep and wake events for subscribed handlers. A
 * thread of its own listens on the system bus, copies each signal into a LogindSignal and lets
 * sleepEventOf judge it, so that the rules for accepting a signal stay apart from the bus.
 * Accepted events are posted to the main executor, and the handlers are called from there, not
 * from the bus thread. The handler list sits in a shared block, so a posted event can outlast the
 * observer without harm.
 */
#include "platform/linux/SystemSleepObserver.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

#include "platform/HandlerList.h"
#include "platform/LogCategories.h"
#include "platform/linux/BusEventLoop.h"

namespace quorvane {
namespace {

constexpr const char* logindName = "org.freedesktop.login1";
constexpr const char* logindPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";
constexpr const char* prepareForSleep = "PrepareForSleep";

// sd-bus gives null for a header field that is absent, and a std::string must not be built from
// null.
std::string text(const char* value) {
    return value != nullptr ? value : "";
}

}  // namespace

std::optional<SystemSleepEvent> sleepEventOf(const LogindSignal& signal) {
    // An empty owner means that nobody holds the name. Without this check a signal with no sender
    // would match it, since both would be empty strings.
    const bool fromLogind = !signal.logindOwner.empty() && signal.sender == signal.logindOwner;
    if (!fromLogind || signal.path != logindPath || signal.interface != managerInterface ||
        signal.member != prepareForSleep || signal.signature != "b") {
        return std::nullopt;
    }
    // The signal is sent on both sides of a sleep: true before the machine goes down, false after
    // it is back.
    return signal.argument ? SystemSleepEvent::willSleep : SystemSleepEvent::didWake;
}

struct SystemSleepObserver::Shared {
    HandlerList<SystemSleepEvent> handlers;
};

SystemSleepObserver::SystemSleepObserver(MainExecutor& main)
    : main_(main), shared_(std::make_shared<Shared>()) {
    // Started in the constructor's body, when the members set in the initializer list are ready
    // for the thread to use.
    thread_.start([this] { run(); });
}

SystemSleepObserver::~SystemSleepObserver() {
    // run and the signal handler use a plain pointer to the observer, so the thread is stopped
    // before the members are destroyed.
    thread_.stop();
}

EventSubscription SystemSleepObserver::observeSleep(Handler handler) {
    return shared_->handlers.add(std::move(handler));
}

void SystemSleepObserver::deliver(SystemSleepEvent event) {
    // The weak pointer lets an event still queued after the observer is gone do nothing. Once
    // locked, the list stays alive until the call returns, even if a handler destroys the
    // observer.
    main_.post([weak = std::weak_ptr<Shared>(shared_), event] {
        if (const auto shared = weak.lock()) shared->handlers.call(event);
    });
}

void SystemSleepObserver::run() {
    sd_bus* bus = nullptr;
    int result = sd_bus_open_system(&bus);
    if (result >= 0) {
        // The bus filters by name too; the sender is checked again against the name's owner on arrival.
        result = sd_bus_match_signal(
            bus, nullptr, logindName, logindPath, managerInterface, prepareForSleep,
            [](sd_bus_message* message, void* self, sd_bus_error*) -> int {
                auto* observer = static_cast<SystemSleepObserver*>(self);
                LogindSignal signal{text(sd_bus_message_get_sender(message)),
                                    busNameOwner(sd_bus_message_get_bus(message), logindName),
                                    text(sd_bus_message_get_path(message)),
                                    text(sd_bus_message_get_interface(message)),
                                    text(sd_bus_message_get_member(message)),
                                    text(sd_bus_message_get_signature(message, 1)),
                                    false};
                // sd-bus stores a "b" value in an int, so a bool here would be too small for it.
                int argument = 0;
                if (signal.signature == "b" && sd_bus_message_read(message, "b", &argument) >= 0) {
                    signal.argument = argument != 0;
                }
                if (const auto event = sleepEventOf(signal)) {
                    observer->deliver(*event);
                } else {
                    logging::lifecycle().notice("Ignored a sleep signal that did not come from logind");
                }
                return 0;
            },
            this);
    }
    // Covers a failed connection and a failed subscription. The thread ends here, `listening_` is
    // not set, and the observer remains usable but silent.
    if (result < 0) {
        logging::lifecycle().notice("No sleep and wake notices: the system bus is not available (%{public}s)",
                                    std::string(std::strerror(-result)));
        sd_bus_unref(bus);
        return;
    }
    // Only a notice: the subscription is by name and the owner is looked up for each signal, so a
    // logind that starts later is still heard.
    if (busNameOwner(bus, logindName).empty()) {
        logging::lifecycle().notice("No sleep and wake notices until logind runs on the system bus");
    }
    // True only while the event loop runs; it is cleared before the connection is closed.
    listening_ = true;
    if (!runBusEventLoop(bus, thread_)) {
        logging::lifecycle().notice("The system bus closed: no further sleep and wake notices");
    }
    listening_ = false;
    sd_bus_flush_close_unref(bus);
}

}  // namespace quorvane
