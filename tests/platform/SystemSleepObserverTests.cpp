/*
 * Checks how logind's sleep announcements become sleep events, first as a pure decision and then
 * over a live bus. One test hands sleepEventOf a sound signal and copies of it that are altered
 * case by case. The other starts a private bus, points the system bus address at it, and lets two
 * connections emit the same signal while just one of them holds logind's name. Events pass through
 * a ManualExecutor that the test pumps itself. The address is set before the observer exists, and
 * the observer is gone before the connections close.
 */
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "async/ManualExecutor.h"
#include "platform/linux/SystemSleepObserver.h"
#include "support/PrivateBus.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

TEST(SystemSleepObserverTest, OnlyLogindsOwnBooleanSignalCounts) {
    const LogindSignal sound{
        ":1.7", ":1.7", "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
        "b",    true};
    EXPECT_EQ(sleepEventOf(sound), SystemSleepEvent::willSleep);
    // The argument alone separates the two events: true announces the suspend, false the return
    // from it.
    LogindSignal wake = sound;
    wake.argument = false;
    EXPECT_EQ(sleepEventOf(wake), SystemSleepEvent::didWake);

    struct Case {
        const char* name;
        LogindSignal signal;
    };
    std::vector<Case> refused;
    // Works on a copy of the sound signal, so a refusal can be put down to the change named in the
    // case.
    const auto with = [&](const char* name, auto change) {
        LogindSignal signal = sound;
        change(signal);
        refused.push_back({name, signal});
    };
    with("another sender", [](LogindSignal& s) { s.sender = ":1.9"; });
    with("logind not running", [](LogindSignal& s) { s.logindOwner.clear(); });
    // Two empty names compare equal, so matching sender against owner is not enough: an unknown
    // owner has to be refused too.
    with("no sender, no owner", [](LogindSignal& s) { s.sender.clear(), s.logindOwner.clear(); });
    with("another path", [](LogindSignal& s) { s.path = "/org/freedesktop/login1/session/self"; });
    with("another interface", [](LogindSignal& s) { s.interface = "org.freedesktop.login1.Session"; });
    with("another member", [](LogindSignal& s) { s.member = "PrepareForShutdown"; });
    with("not a Boolean", [](LogindSignal& s) { s.signature = "s"; });
    with("two arguments", [](LogindSignal& s) { s.signature = "bb"; });
    for (const auto& test : refused) EXPECT_EQ(sleepEventOf(test.signal), std::nullopt) << test.name;
}

// The variadic call reads D-Bus type "b" as an int, hence the cast. The flush sends the queued
// message at once, since no event loop drives these connections.
void announce(sd_bus* bus, bool sleeping) {
    ASSERT_GE(sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                 "PrepareForSleep", "b", static_cast<int>(sleeping)),
              0);
    sd_bus_flush(bus);
}

TEST(SystemSleepObserverTest, HearsLogindOnTheSystemBus) {
    testing::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon to stand in for the system bus";
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), 1);
    sd_bus* logind = bus.connect();
    sd_bus* impostor = bus.connect();
    ASSERT_TRUE(logind != nullptr && impostor != nullptr);
    // Owning this name is what sets the two connections apart; the signals they send are
    // identical.
    ASSERT_GE(sd_bus_request_name(logind, "org.freedesktop.login1", 0), 0);

    ManualExecutor main;
    std::vector<SystemSleepEvent> heard;
    {
        SystemSleepObserver observer(main);
        auto subscription = observer.observeSleep([&](SystemSleepEvent event) { heard.push_back(event); });
        // Gives up after 500 rounds of 10 ms, about five seconds, and returns the condition's
        // final state so that the caller can assert on it.
        const auto waitFor = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 500 && !done(); ++i) {
                std::this_thread::sleep_for(10ms);  // a real bus answers in real time
                main.runUntilIdle();
            }
            return done();
        };
        ASSERT_TRUE(waitFor([&] { return observer.isListening(); }));
        // The match is added synchronously before listening starts; the pause only covers a slow daemon.
        std::this_thread::sleep_for(100ms);
        // Sent first, so an accepted forgery would show up as an extra willSleep ahead of the real
        // pair.
        announce(impostor, true);
        announce(logind, true);
        announce(logind, false);
        ASSERT_TRUE(waitFor([&] { return heard.size() >= 2; }));
        // Two events already satisfy the wait above; this further pause gives a surplus one time
        // to arrive and spoil the comparison.
        std::this_thread::sleep_for(100ms);
        main.runUntilIdle();
    }
    EXPECT_EQ(heard, (std::vector<SystemSleepEvent>{SystemSleepEvent::willSleep, SystemSleepEvent::didWake}));
    ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    sd_bus_flush_close_unref(logind);
    sd_bus_flush_close_unref(impostor);
}

}  // namespace
}  // namespace quorvane
