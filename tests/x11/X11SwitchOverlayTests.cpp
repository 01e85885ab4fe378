#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "X11TestSupport.h"

// The switch overlay's own window on a real X server under openbox: it is outside the window manager,
// takes neither the focus nor clicks, and goes away by itself.
namespace quorvane::x11test {
namespace {

#ifdef QV_X_OVERLAY_CLIENT

class XQuery {
public:
    explicit XQuery(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {}
    ~XQuery() { xcb_disconnect(connection_); }
    XQuery(const XQuery&) = delete;
    XQuery& operator=(const XQuery&) = delete;

    bool ok() const { return xcb_connection_has_error(connection_) == 0; }

    std::optional<xcb_window_t> activeWindow() {
        const xcb_atom_t atom = intern("_NET_ACTIVE_WINDOW");
        auto* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root(), atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        std::optional<xcb_window_t> window;
        if (reply != nullptr && xcb_get_property_value_length(reply) == 4)
            window = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
        free(reply);
        return window;
    }

    struct Attributes {
        bool overrideRedirect = false;
        bool viewable = false;
    };
    std::optional<Attributes> attributes(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        if (reply == nullptr) return std::nullopt;
        Attributes result{reply->override_redirect != 0, reply->map_state == XCB_MAP_STATE_VIEWABLE};
        free(reply);
        return result;
    }

    // The input hint of WM_HINTS; none when the window sets no input hint.
    std::optional<bool> inputHint(xcb_window_t window) {
        xcb_icccm_wm_hints_t hints{};
        if (!xcb_icccm_get_wm_hints_reply(connection_, xcb_icccm_get_wm_hints(connection_, window), &hints,
                                          nullptr))
            return std::nullopt;
        if ((hints.flags & XCB_ICCCM_WM_HINT_INPUT) == 0) return std::nullopt;
        return hints.input != 0;
    }

private:
    xcb_window_t root() { return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root; }
    xcb_atom_t intern(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return atom;
    }

    xcb_connection_t* connection_;
};

TEST(X11SwitchOverlay, NeverTakesTheFocusOrAClickAndUnmapsAfterItsTime) {
    X11TestDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    XQuery x(desktop.session().display());
    ASSERT_TRUE(x.ok());

    // On the session's X server; Qt's session-bus client keeps a buffer to the end: no leak report.
    const auto overlayPid =
        desktop.startProgram(QV_X_OVERLAY_CLIENT, {}, {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=xcb"});
    ASSERT_NE(overlayPid, 0);
    ChildProcess* overlay = desktop.process(overlayPid);
    const auto idOf = [&](const std::string& prefix) -> std::optional<xcb_window_t> {
        const auto line = overlay->readLine(10s);
        if (!line || line->rfind(prefix + " ", 0) != 0) return std::nullopt;
        return static_cast<xcb_window_t>(std::stoul(line->substr(prefix.size() + 1)));
    };

    // A window of the overlay's process under the screen's centre, and another client's window with the
    // focus.
    ASSERT_TRUE(overlay->send("below"));
    const auto below = idOf("below");
    ASSERT_TRUE(below);
    ASSERT_TRUE(
        desktop.waitUntil([&] { return x.attributes(*below) && x.attributes(*below)->viewable; }, 5s));
    const auto focusedPid = desktop.startClient("OverlayFocused");
    const auto focused = desktop.open(focusedPid, {"Focused", Rect(20, 20, 200, 120)});
    ASSERT_TRUE(focused);
    ASSERT_TRUE(desktop.run("xdotool", {"windowactivate", "--sync", std::to_string(*focused)}));
    ASSERT_TRUE(desktop.waitUntil([&] { return x.activeWindow() == *focused; }, 5s));

    ASSERT_TRUE(overlay->send("present Work"));
    const auto shown = idOf("window");
    ASSERT_TRUE(shown);
    const xcb_window_t panel = *shown;

    ASSERT_TRUE(desktop.waitUntil([&] { return x.attributes(panel) && x.attributes(panel)->viewable; }, 5s));
    EXPECT_EQ(x.activeWindow(), *focused);
    // A click at the centre, while the overlay is there, passes through it to the window below.
    ASSERT_TRUE(desktop.run("xdotool", {"mousemove", "640", "400", "click", "1"}));
    const bool clickedWhileShown = x.attributes(panel) && x.attributes(panel)->viewable;
    EXPECT_EQ(overlay->readLine(5s), std::optional<std::string>("clicked"));
    EXPECT_TRUE(clickedWhileShown);
    EXPECT_TRUE(x.attributes(panel)->overrideRedirect);
    EXPECT_NE(x.inputHint(panel), std::optional<bool>(true));

    ASSERT_TRUE(desktop.waitUntil([&] { return x.attributes(panel) && !x.attributes(panel)->viewable; }, 5s));
    overlay->closeInput();
    EXPECT_TRUE(overlay->waitForExit(10s));
}

#endif

}  // namespace
}  // namespace quorvane::x11test
