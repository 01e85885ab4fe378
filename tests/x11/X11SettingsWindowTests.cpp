#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "platform/AccessibilityNames.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// The settings window's chrome on a real window manager: the front window level keeps the window above
// the others (_NET_WM_STATE_ABOVE) only while it is the active window of the active application, and a
// drag on its background moves it; in the real program a quick click on the background never leaves the
// window following the pointer.
namespace quorvane::x11test {
namespace {

// Presses at `from`, moves past the drag threshold to `via` and keeps the button held, the pointer going on
// through `to` to three times as far again and back and forth there by a pixel, until `followed` holds;
// then releases. The window manager starts the move once it has read the program's request, which on a
// loaded machine comes after a quick release would: a user's hand, not the test, gives it that time. The
// move starts where the program last saw the pointer, which may already be `to` when the server merged the
// motions before it, so the path goes on past `to`.
bool dragUntilFollowed(X11TestDesktop& desktop, Point from, Point via, Point to,
                       const std::function<bool()>& followed) {
    const auto move = [&](Point point) {
        return desktop.run("xdotool", {"mousemove", "--sync", std::to_string(static_cast<int>(point.x)),
                                       std::to_string(static_cast<int>(point.y))});
    };
    int step = 0;
    const bool moved =
        move(from) && desktop.run("xdotool", {"mousedown", "1"}) && move(via) &&
        desktop.waitUntil(
            [&] {
                const double along = std::min(step, 3);
                move(Point(to.x + (to.x - via.x) * along + step % 2, to.y + (to.y - via.y) * along));
                ++step;
                return followed();
            },
            10s);
    return desktop.run("xdotool", {"mouseup", "1"}) && moved;
}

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
        ASSERT_TRUE(desktop_.waitUntil([&] { return desktop_.windowTitled(pid_, title_).has_value(); }, 60s));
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
    const double x = before->origin.x + 200;
    const double y = before->origin.y + 250;
    const auto followed = [&] {
        const auto after = desktop_.serverFrame(window_);
        return after && after->origin.x > before->origin.x + 30 && after->origin.y > before->origin.y + 20;
    };
    EXPECT_TRUE(
        dragUntilFollowed(desktop_, Point(x, y), Point(x + 60, y + 40), Point(x + 120, y + 80), followed));
    EXPECT_TRUE(followed()) << "the window went back after the release";
}

#endif

// The real program's settings window under openbox.
class X11SettingsWindowAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        connection_ = xcb_connect(desktop_.session().display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection_), 0);
    }
    void TearDown() override {
        if (connection_ != nullptr) xcb_disconnect(connection_);
    }

    std::vector<std::string> environment() const {
        return freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    }

    // Whether someone (the window manager during a move) holds the pointer grabbed.
    bool pointerIsGrabbed() {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        auto* reply = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, root, XCB_EVENT_MASK_POINTER_MOTION, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
            nullptr);
        const bool grabbed = reply == nullptr || reply->status != XCB_GRAB_STATUS_SUCCESS;
        if (reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
            xcb_flush(connection_);
        }
        std::free(reply);
        return grabbed;
    }

    bool mouse(const std::vector<std::string>& arguments) { return desktop_.run("xdotool", arguments); }

    // The client window's own area in root coordinates (inside the window manager's frame): x, y, width.
    std::optional<std::array<int, 3>> clientArea(xcb_window_t window) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        auto* geometry = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root, 0, 0), nullptr);
        std::optional<std::array<int, 3>> area;
        if (geometry != nullptr && origin != nullptr)
            area = {{origin->dst_x, origin->dst_y, geometry->width}};
        std::free(geometry);
        std::free(origin);
        return area;
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
    xcb_connection_t* connection_ = nullptr;
};

TEST_F(X11SettingsWindowAppTest, QuickClicksOnTheBackgroundNeverStartAMoveAndADragDoes) {
    Quorvane app(environment());
    ASSERT_GT(app.pid(), 0);
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    ASSERT_TRUE(awaitSetupWindowActive(desktop_));
    // A second launch opens the board; Ctrl+, in it opens the settings window.
    desktop_.warpPointer({400, 300});
    ASSERT_TRUE(reopenRunning(desktop_, environment()));
    ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
    ASSERT_TRUE(mouse({"key", "ctrl+comma"}));
    const std::string title = "Quorvane Settings";
    ASSERT_TRUE(desktop_.waitUntil([&] { return desktop_.windowTitled(app.pid(), title).has_value(); }, 30s));
    const auto element = *desktop_.windowTitled(app.pid(), title);
    const auto window =
        static_cast<xcb_window_t>(desktop_.desktop().accessibility().windowNumber(element).windowNumber);
    ASSERT_TRUE(desktop_.run("wmctrl", {"-a", title}));
    desktop_.settle();
    const auto before = desktop_.serverFrame(window);
    ASSERT_TRUE(before.has_value());
    // The general page's background above its first card, left of the page's scroll bar.
    const auto client = clientArea(window);
    ASSERT_TRUE(client.has_value());
    const int x = (*client)[0] + (*client)[2] - 60;
    const int y = (*client)[1] + 10;
    const auto moved = [&] {
        const auto now = desktop_.serverFrame(window);
        return !now || now->origin.x != before->origin.x || now->origin.y != before->origin.y;
    };

    // Quick clicks, each followed by moves of the pointer with no button held: the window stays, and the
    // window manager holds no pointer grab of a move.
    for (int click = 0; click < 3; ++click) {
        SCOPED_TRACE(click);
        ASSERT_TRUE(mouse({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"}));
        for (int step = 1; step <= 3; ++step)
            ASSERT_TRUE(
                mouse({"mousemove", "--sync", std::to_string(x - 40 * step), std::to_string(y + 30 * step)}));
        EXPECT_FALSE(desktop_.waitUntil([&] { return moved() || pointerIsGrabbed(); }, 3s))
            << "the window follows the pointer after a click";
        if (pointerIsGrabbed()) {
            ASSERT_TRUE(mouse({"click", "1"}));  // ends a stuck move
        }
    }

    // A drag past the threshold with the button held moves the window, and the move ends with the release.
    EXPECT_TRUE(dragUntilFollowed(desktop_, Point(x, y), Point(x - 60, y + 40), Point(x - 120, y + 80), [&] {
        const auto after = desktop_.serverFrame(window);
        return after && after->origin.x < before->origin.x - 30 && after->origin.y > before->origin.y + 20;
    })) << "a drag on the background did not move the window";
    EXPECT_TRUE(desktop_.waitUntil([&] { return !pointerIsGrabbed(); }, 10s))
        << "the move outlived the release";
}

}  // namespace
}  // namespace quorvane::x11test
