#include <gtest/gtest.h>
#include <chrono>
#include <optional>
#include <string>

#include "X11TestSupport.h"
#include "X11WindowQuery.h"

// The switch overlay's own window on a real X server under openbox: it is outside the window manager,
// takes neither the focus nor clicks, and goes away by itself.
namespace quorvane::x11test {
namespace {

#ifdef QV_X_OVERLAY_CLIENT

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
