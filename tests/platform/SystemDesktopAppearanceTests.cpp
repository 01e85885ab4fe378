/*
 * Tests how desktop appearance settings are understood and followed. The first test checks the
 * number mappings and feeds values in directly, with no bus to reach. The second runs a small
 * portal on a private bus, in the test's own thread: the reader gets its starting values through
 * ReadOne and later ones through SettingChanged signals. That portal answers only while waitFor is
 * running, so each expectation that depends on it has to go through waitFor.
 */
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "async/ManualExecutor.h"
#include "platform/linux/SystemDesktopAppearance.h"
#include "support/PrivateBus.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";

TEST(SystemDesktopAppearanceTest, OnlyThePortalsValuesAreUnderstood) {
    EXPECT_EQ(reducedMotionOf(0), false);
    EXPECT_EQ(reducedMotionOf(1), true);
    EXPECT_EQ(reducedMotionOf(2), std::nullopt);
    EXPECT_EQ(colorSchemeOf(0), DesktopColorScheme::noPreference);
    EXPECT_EQ(colorSchemeOf(1), DesktopColorScheme::dark);
    EXPECT_EQ(colorSchemeOf(2), DesktopColorScheme::light);
    EXPECT_EQ(colorSchemeOf(3), std::nullopt);
    EXPECT_EQ(increasedContrastOf(1), true);
    EXPECT_EQ(increasedContrastOf(7), std::nullopt);

    // Settings applied directly: a real change is announced on the main executor, an unknown value or key
    // changes nothing.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ManualExecutor main;
    bool compositing = false;
    // The bus address leads to no socket, so the values applied below are the only ones this
    // object gets.
    SystemDesktopAppearance desktop(&main, [&] { return compositing; });
    int told = 0;
    auto subscription = desktop.subscribeToAppearanceChanges([&] { ++told; });
    EXPECT_TRUE(desktop.apply("color-scheme", 1));
    // True means the value was understood, not that it changed: this repeat also returns true, yet
    // only the first dark and the contrast are announced, which makes two.
    EXPECT_TRUE(desktop.apply("color-scheme", 1));
    EXPECT_FALSE(desktop.apply("color-scheme", 9));
    EXPECT_FALSE(desktop.apply("accent-color", 1));
    EXPECT_TRUE(desktop.apply("contrast", 1));
    main.runUntilIdle();
    EXPECT_EQ(told, 2);
    compositing = true;
    // The flag was set after the last announcement and still shows up, so compositing isn't a
    // value fixed at construction.
    EXPECT_EQ(desktop.desktopAppearance(), (DesktopAppearance{DesktopColorScheme::dark, false, true, true}));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// Answers ReadOne of the appearance settings with `value`.
int answerReadOne(sd_bus_message* message, void* value, sd_bus_error*) {
    // Returning 0 tells sd-bus that the message wasn't handled here, so it may go on to other
    // handlers.
    if (!sd_bus_message_is_method_call(message, settingsInterface, "ReadOne")) return 0;
    const char* space = nullptr;
    const char* key = nullptr;
    if (sd_bus_message_read(message, "ss", &space, &key) < 0) return 0;
    if (std::strcmp(space, "org.freedesktop.appearance") == 0 && std::strcmp(key, "color-scheme") == 0)
        return sd_bus_reply_method_return(message, "v", "u", 2u);
    if (std::strcmp(space, "org.freedesktop.appearance") != 0 || std::strcmp(key, "reduced-motion") != 0)
        return sd_bus_reply_method_errorf(message, "org.freedesktop.portal.Error.NotFound", "not found");
    // The number is read through the pointer given at registration, so the variable behind it must
    // outlive the slot.
    return sd_bus_reply_method_return(message, "v", "u", *static_cast<std::uint32_t*>(value));
}

void announce(sd_bus* bus, const char* key, std::uint32_t value) {
    ASSERT_GE(sd_bus_emit_signal(bus, portalPath, settingsInterface, "SettingChanged", "ssv",
                                 "org.freedesktop.appearance", key, "u", value),
              0);
    // Emitting may only queue the signal. The impostor's connection is never processed by waitFor,
    // so without the flush its signal might not leave.
    sd_bus_flush(bus);
}

// A stand-in portal on a private session bus: the setting is read at start and followed through the portal's
// own change signals; the same signal from another client, or about another key, changes nothing.
TEST(SystemDesktopAppearanceTest, ReadsAndFollowsThePortalOnTheSessionBus) {
    testing::PrivateBus bus;
    if (bus.address().empty()) GTEST_SKIP() << "no dbus-daemon to stand in for the session bus";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    sd_bus* portal = bus.connect();
    sd_bus* impostor = bus.connect();
    ASSERT_TRUE(portal != nullptr && impostor != nullptr);
    // Owning this name is what sets the portal apart from the impostor, which sends from the same
    // path and interface.
    ASSERT_GE(sd_bus_request_name(portal, "org.freedesktop.portal.Desktop", 0), 0);
    std::uint32_t value = 1;
    sd_bus_slot* slot = nullptr;
    ASSERT_GE(sd_bus_add_object(portal, &slot, portalPath, answerReadOne, &value), 0);

    // The portal answers while the test waits; a real bus answers in real time.
    const auto waitFor = [&](const std::function<bool()>& done, int rounds = 300) {
        // The default 300 rounds of 10 ms give up after about three seconds. A condition that
        // stays false turns this into a plain pause, 20 rounds being about 200 ms, in which the
        // portal still answers.
        for (int i = 0; i < rounds && !done(); ++i) {
            while (sd_bus_process(portal, nullptr) > 0) {
            }
            std::this_thread::sleep_for(10ms);
        }
        return done();
    };
    {
        SystemDesktopAppearance setting;
        EXPECT_TRUE(waitFor([&] { return setting.reduceMotion(); }));
        EXPECT_TRUE(
            waitFor([&] { return setting.desktopAppearance().colorScheme == DesktopColorScheme::light; }));
        // Let the reader's match reach the daemon before anything is announced.
        waitFor([] { return false; }, 20);
        announce(impostor, "reduced-motion", 0);
        announce(portal, "contrast", 0);
        waitFor([] { return false; }, 20);
        EXPECT_TRUE(setting.reduceMotion());
        // ReadOne would still answer 1, so a change to 0 can only have come from the signal.
        announce(portal, "reduced-motion", 0);
        EXPECT_TRUE(waitFor([&] { return !setting.reduceMotion(); }));
        announce(portal, "color-scheme", 1);
        EXPECT_TRUE(waitFor([&] { return setting.desktopAppearance().prefersDark(); }));
    }
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The reader is already gone with its scope. These handles are raw, so the test has to release
    // the slot and both connections itself.
    sd_bus_slot_unref(slot);
    sd_bus_flush_close_unref(portal);
    sd_bus_flush_close_unref(impostor);
}

}  // namespace
}  // namespace quorvane
