/*
 * Checks the permission controller against a simulated desktop, and the app preferences against
 * stored values of varying types. The controller looks at the desktop when it is refreshed or
 * asked, and the fixture collects its status reports and log lines so that both can be compared as
 * whole sequences. The name and abilities of the window manager are read along with the trust and
 * dropped when it goes. The preferences test covers the fallback for each value and then what the
 * setters write.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AccessibilityPermissionController.h"
#include "app/AppPreferencesStore.h"
#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimUserDefaults.h"

namespace quorvane::testing {
namespace {

using Status = AccessibilityPermissionController::Status;

// The order of the members is the order of construction: the desktop needs the executor and the
// clock, and the controller needs the desktop's trust.
class PermissionTest : public ::testing::Test {
protected:
    std::shared_ptr<CaptureLogSink> logs = std::make_shared<CaptureLogSink>();
    ScopedLogSink scoped{logs};
    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    AccessibilityPermissionController permission{desktop.trust()};
    std::vector<Status> changes;

    void SetUp() override {
        permission.onStatusChanged = [this](Status status) {
            // The status must already be the new one when the callback runs, so a listener that
            // reads it back never sees the old one.
            EXPECT_EQ(permission.status().get(), status);
            changes.push_back(status);
        };
    }
    // Joins level and message so that a test can compare both at once. The inner parentheses
    // matter: they make a std::string first, since two plain character pointers cannot be added.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const LogEntry& entry : logs->entries())
            out.push_back(logLevelName(entry.level).data() + (": " + entry.message));
        return out;
    }
};

// Five checks give four changes. The refresh by the user finds the same status, so it is logged at
// debug level and not reported.
TEST_F(PermissionTest, ChecksRecordOnlyRealChangesAndLogEveryCheck) {
    desktop.setTrusted(false);
    permission.refresh("launch");
    permission.refresh("user");
    permission.request();
    permission.refresh("appBecameActive");
    desktop.setTrusted(true);
    desktop.setWindowManagerName("Openbox");
    // Trust is already there when the request is made, so the status goes straight from notTrusted
    // to trusted without passing through requested.
    permission.request();
    EXPECT_EQ(permission.windowManagerName(), std::optional<std::string>("Openbox"));
    EXPECT_EQ(permission.managingWindowsText(), "Openbox is managing windows");
    EXPECT_EQ(changes,
              (std::vector{Status::notTrusted, Status::requested, Status::notTrusted, Status::trusted}));
    // Eight lines: one for each of the five checks, one for each of the two requests before its
    // check, and one that names the window manager once trust is found.
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  "notice: Window manager check changed from unknown to no window manager, source: launch",
                  "debug: Window manager check unchanged at no window manager, source: user",
                  "notice: Looking for a window manager",
                  "notice: Window manager check changed from no window manager to waiting for a window "
                  "manager, source: permission request",
                  "notice: Window manager check changed from waiting for a window manager to no window "
                  "manager, source: appBecameActive",
                  "notice: Looking for a window manager",
                  "notice: Window manager check changed from no window manager to window manager running, "
                  "source: permission request",
                  "notice: Openbox is managing windows",
              }));
    // A window manager that publishes no name is still named as one; none is named once it goes.
    desktop.setWindowManagerName(std::nullopt);
    // The status stays trusted here, yet the text changes, so the name must be read on every check
    // and not only when the status changes.
    permission.refresh("user");
    EXPECT_EQ(permission.managingWindowsText(), "A window manager is managing windows");
    desktop.setTrusted(false);
    // The desktop still offers a name, but without trust the controller must not show it.
    desktop.setWindowManagerName("Openbox");
    permission.refresh("systemChange");
    EXPECT_EQ(permission.windowManagerName(), std::nullopt);
}

// A window manager that lacks what the system needs is still trusted, and each lack is named once with what
// will not work, as the trust is found; a window manager that goes takes them with it.
TEST_F(PermissionTest, WhatTheWindowManagerLacksIsReadWithTheTrustAndLoggedOnce) {
    desktop.setTrusted(true);
    desktop.setWindowManagerAbilities(
        {.listsWindows = false, .minimises = false, .namesActiveWindow = false});
    // The first check finds the trust and logs the three shortfalls as errors. The second finds
    // the same and adds only its debug line, so repeated checks do not fill the log.
    permission.refresh("launch");
    permission.refresh("user");
    EXPECT_EQ(permission.status().get(), Status::trusted);
    EXPECT_EQ(
        permission.windowManagerAbilities(),
        (WindowManagerAbilities{.listsWindows = false, .minimises = false, .namesActiveWindow = false}));
    EXPECT_EQ(
        lines(),
        (std::vector<std::string>{
            "notice: Window manager check changed from unknown to window manager running, source: launch",
            "notice: A window manager is managing windows",
            "error: This window manager does not list its windows: Quorvane finds none to put into "
            "projects, and a switch can neither put windows away nor bring them back.",
            "error: This window manager cannot minimise windows: a switch cannot put other projects’ "
            "windows away.",
            "error: This window manager does not say which window is active: Quorvane cannot focus "
            "windows or remember the one you used last.",
            "debug: Window manager check unchanged at window manager running, source: user",
        }));
    // Abilities left out of the braces take their defaults, which count as present, so a single
    // shortfall is listed. The given name takes the place of the general wording at the start of
    // the sentence.
    EXPECT_EQ(
        windowManagerShortfalls({.minimises = false}, "Weston WM"),
        std::vector<std::string>{"Weston WM cannot minimise windows: a switch cannot put other projects’ "
                                 "windows away."});
    EXPECT_EQ(windowManagerShortfalls({}, "Openbox"), std::vector<std::string>{});
    desktop.setTrusted(false);
    permission.refresh("systemChange");
    // Back to the defaults, which name no shortfall, so nothing of the old window manager is
    // carried over to the next.
    EXPECT_EQ(permission.windowManagerAbilities(), WindowManagerAbilities{});
}

TEST_F(PermissionTest, RawValuesRoundTripAndOtherStringsAreNone) {
    for (const Status status : {Status::unknown, Status::notTrusted, Status::requested, Status::trusted})
        EXPECT_EQ(AccessibilityPermissionController::fromRawValue(
                      AccessibilityPermissionController::rawValue(status)),
                  status);
    // Matching is exact, so a capital letter is enough to give none.
    EXPECT_EQ(AccessibilityPermissionController::fromRawValue("Trusted"), std::nullopt);
}

TEST(AppPreferencesStoreTest, StoredValuesReadWithTheirTolerances) {
    struct Case {
        const char* name;
        UserDefaultsStoring::Values stored;
        bool paused;
        bool notchboard;
        DockVisibilityPreference dock;
    };
    using Dock = DockVisibilityPreference;
    // The fields differ in what they tolerate. For the paused flag the string "YES" counts as
    // true, but for the notchboard "no" is not understood and falls back to its default, true.
    // Numbers work for both flags: 0 is false and 2 is true. The dock choice takes only its exact
    // string, so other capitals or a number give menuBarOnly.
    const std::vector<Case> cases{
        {"empty", {}, false, true, Dock::menuBarOnly},
        {"written",
         {{"automationIsPaused", true}, {"notchboardEnabled", false}, {"dockVisibility", "menuBarAndDock"}},
         true,
         false,
         Dock::menuBarAndDock},
        {"strings",
         {{"automationIsPaused", "YES"}, {"notchboardEnabled", "no"}, {"dockVisibility", "MenuBarAndDock"}},
         true,
         true,
         Dock::menuBarOnly},
        {"numbers",
         {{"automationIsPaused", 0}, {"notchboardEnabled", 2}, {"dockVisibility", 1}},
         false,
         true,
         Dock::menuBarOnly},
        {"zero notch", {{"notchboardEnabled", 0}}, false, false, Dock::menuBarOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built with the values already in place, so each row is read as if an earlier run had
        // left it.
        SimUserDefaults defaults(c.stored);
        const AppPreferencesStore store(defaults);
        EXPECT_EQ(store.automationIsPaused(), c.paused);
        EXPECT_EQ(store.notchboardEnabled(), c.notchboard);
        EXPECT_EQ(store.dockVisibility(), c.dock);
    }
    SimUserDefaults defaults;
    AppPreferencesStore store(defaults);
    store.setDockVisibility(Dock::menuBarAndDock);
    store.setNotchboardEnabled(false);
    store.setAutomationIsPaused(true);
    // Comparing the full contents shows that each setter writes its own key and nothing else, with
    // the dock choice stored as its string.
    EXPECT_EQ(defaults.storedValues(), (UserDefaultsStoring::Values{{"automationIsPaused", true},
                                                                    {"dockVisibility", "menuBarAndDock"},
                                                                    {"notchboardEnabled", false}}));
}

}  // namespace
}  // namespace quorvane::testing
