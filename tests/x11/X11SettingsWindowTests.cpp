#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "platform/AccessibilityNames.h"

// The settings window's chrome on a real window manager: the front window level keeps the window above
// the others (_NET_WM_STATE_ABOVE) only while it is the active window of the active application, and a
// press on its background moves it.
namespace quorvane::x11test {
namespace {

#ifdef QV_X_SETTINGS_CLIENT

class X11SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        connection_ = xcb_connect(desktop_.session().display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
        // Qt's libraries keep allocations to the end, which leak checking would report.
        pid_ = desktop_.startProgram(QV_X_SETTINGS_CLIENT, {title_},
                                     {"QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"});
        ASSERT_NE(pid_, 0);
        ASSERT_TRUE(desktop_.waitUntil([&] { return desktop_.windowTitled(pid_, title_).has_value(); }, 20s));
        const auto element = *desktop_.windowTitled(pid_, title_);
        window_ =
            static_cast<xcb_window_t>(desktop_.desktop().accessibility().windowNumber(element).windowNumber);
    }
    void TearDown() override {
        if (connection_ != nullptr) xcb_disconnect(connection_);
    }

    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    bool isAbove() {
        const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE");
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window_, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
        bool found = false;
        if (reply != nullptr) {
            const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < count; ++i) found = found || states[i] == above;
        }
        std::free(reply);
        return found;
    }

    bool activate(const std::string& title) { return desktop_.run("wmctrl", {"-a", title}); }

    X11TestDesktop desktop_;
    xcb_connection_t* connection_ = nullptr;
    const std::string title_ = "Quorvane Settings";
    std::int32_t pid_ = 0;
    xcb_window_t window_ = 0;
};

TEST_F(X11SettingsWindowTest, StaysAboveWhileFocusedDropsWhenAnotherApplicationIsActivatedAndReturns) {
    ASSERT_TRUE(activate(title_));
    EXPECT_TRUE(desktop_.waitUntil([&] { return isAbove(); }, 10s)) << "not above while focused";

    const auto xterm = desktop_.startXterm("Other terminal");
    ASSERT_NE(xterm, 0);
    ASSERT_TRUE(
        desktop_.waitUntil([&] { return desktop_.windowTitled(xterm, "Other terminal").has_value(); }, 20s));
    ASSERT_TRUE(activate("Other terminal"));
    EXPECT_TRUE(desktop_.waitUntil([&] { return !isAbove(); }, 10s))
        << "still above with the terminal active";

    ASSERT_TRUE(activate(title_));
    EXPECT_TRUE(desktop_.waitUntil([&] { return isAbove(); }, 10s)) << "not above again after refocusing";
}

TEST_F(X11SettingsWindowTest, ADragOnTheBackgroundMovesTheWindow) {
    ASSERT_TRUE(activate(title_));
    desktop_.settle();
    const auto before = desktop_.serverFrame(window_);
    ASSERT_TRUE(before.has_value());
    // A point below the field and the button, on the window's own background (the window is taller than
    // the screen, so its bottom may be off it).
    const int x = static_cast<int>(before->origin.x + 200);
    const int y = static_cast<int>(before->origin.y + 250);
    ASSERT_TRUE(
        desktop_.run("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}));
    ASSERT_TRUE(
        desktop_.run("xdotool", {"mousemove", "--sync", std::to_string(x + 60), std::to_string(y + 40)}));
    ASSERT_TRUE(
        desktop_.run("xdotool", {"mousemove", "--sync", std::to_string(x + 120), std::to_string(y + 80)}));
    ASSERT_TRUE(desktop_.run("xdotool", {"mouseup", "1"}));
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            const auto after = desktop_.serverFrame(window_);
            return after && after->origin.x > before->origin.x + 30 &&
                   after->origin.y > before->origin.y + 20;
        },
        10s));
}

#endif

}  // namespace
}  // namespace quorvane::x11test
