#include <gtest/gtest.h>
#include <signal.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// What a new user sees of the real quorvane executable on a private X server under openbox: its tray icon
// in an XEmbed tray, on light and dark panels, answers every mouse button, and each window it opens
// carries the program's icon.
namespace quorvane::x11test {
namespace {

class X11ProgramIconsTest : public ::testing::Test {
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
    bool boardShown(bool shown) {
        return desktop_.waitUntil([&] { return boardPosition(desktop_).has_value() == shown; }, 10s);
    }

    // The screen's pixels (0xRRGGBB) in the square of `side` centred on a point.
    std::vector<std::uint32_t> screenSquare(int centreX, int centreY, int side) {
        return screenPixels(connection_, {centreX - side / 2, centreY - side / 2, side, side});
    }

    xcb_atom_t atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
        const xcb_atom_t value = reply != nullptr ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // The images of a window's _NET_WM_ICON: width, height, then ARGB pixels, one after another.
    struct Icon {
        std::uint32_t width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
    };
    std::vector<Icon> windowIcons(xcb_window_t window) {
        auto* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, atom("_NET_WM_ICON"), XCB_ATOM_CARDINAL, 0, 1u << 20),
            nullptr);
        std::vector<Icon> icons;
        if (reply == nullptr) return icons;
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        const std::size_t count = static_cast<std::size_t>(xcb_get_property_value_length(reply)) / 4;
        for (std::size_t at = 0; at + 2 <= count;) {
            Icon icon{values[at], values[at + 1], {}};
            const std::size_t size = std::size_t{icon.width} * icon.height;
            if (at + 2 + size > count) break;
            icon.pixels.assign(values + at + 2, values + at + 2 + size);
            icons.push_back(std::move(icon));
            at += 2 + size;
        }
        std::free(reply);
        return icons;
    }

    // The id of the window titled exactly so, once it is mapped.
    std::optional<xcb_window_t> windowNamed(const std::string& title) {
        std::string id;
        desktop_.waitUntil(
            [&] {
                id =
                    shellOutput(desktop_, "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null")
                        .value_or("");
                return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
            },
            30s);
        if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
        return static_cast<xcb_window_t>(std::stoul(id));
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
    xcb_connection_t* connection_ = nullptr;
};

// The icon as the tray shows it on white, a light grey, a dark grey and a black panel: a good part of its
// pixels stand out from the panel by a contrast of at least 3:1 (the dark glyph on light panels, its
// light outline on dark ones). A left, a right and a middle click each open the board and close it.
TEST_F(X11ProgramIconsTest, TheTrayIconStandsOutOnLightAndDarkPanelsAndEveryButtonOpensTheBoard) {
    auto tray = ChildProcess::start({QV_X_TRAY_HOST}, desktop_.environment());
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->readLine(10s), "ready");
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    const auto docked = tray->readLine(20s);
    ASSERT_TRUE(docked && docked->rfind("docked ", 0) == 0) << docked.value_or("no icon docked");
    int x = 0, y = 0;
    std::istringstream(docked->substr(7)) >> x >> y;
    desktop_.settle();

    constexpr int side = 24;
    for (const std::uint32_t panel : {0xffffffu, 0xdcdad5u, 0x2e3436u, 0x000000u}) {
        const std::string colour = fmt::format("{:06x}", panel);
        SCOPED_TRACE(colour);
        ASSERT_TRUE(tray->send("background " + colour));
        ASSERT_EQ(tray->readLine(10s), "ok");
        // The tray clears the icon to the new panel, and the icon is drawn again over it in one go: the
        // panel shows at its corners and the glyph inside.
        std::vector<std::uint32_t> pixels;
        ASSERT_TRUE(desktop_.waitUntil(
            [&] {
                pixels = screenSquare(x, y, side);
                return pixels.size() == static_cast<std::size_t>(side * side) && pixels.front() == panel &&
                       pixels.back() == panel &&
                       std::any_of(pixels.begin(), pixels.end(), [&](std::uint32_t p) { return p != panel; });
            },
            10s));
        std::size_t distinct = 0;
        for (const std::uint32_t pixel : pixels)
            if (contrastRatio(pixel, panel) >= 3.0) ++distinct;
        // A glyph of a few thin strokes covers a tenth of its square or more.
        EXPECT_GE(distinct, pixels.size() / 10) << distinct << " of " << pixels.size() << " pixels stand out";
    }

    const std::string px = std::to_string(x), py = std::to_string(y);
    for (const char* button : {"1", "3", "2"}) {
        SCOPED_TRACE(std::string("button ") + button);
        EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", px, py, "click", button}));
        ASSERT_TRUE(boardShown(true));
        EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", px, py, "click", button}));
        EXPECT_TRUE(boardShown(false));
    }

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// The setup, the board and the settings window each carry the program's icon in _NET_WM_ICON, at the
// small and the large sizes window lists use, drawn from the icon the desktop entry installs (its blue
// square behind the white tiles).
TEST_F(X11ProgramIconsTest, TheSetupTheBoardAndTheSettingsWindowCarryTheProgramsIcon) {
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    const auto checkIcon = [&](const std::string& title) {
        SCOPED_TRACE(title);
        const auto window = windowNamed(title);
        ASSERT_TRUE(window.has_value()) << "no window " << title;
        const std::vector<Icon> icons = windowIcons(*window);
        std::vector<std::uint32_t> sides;
        for (const Icon& icon : icons) sides.push_back(icon.width);
        for (const std::uint32_t wanted : {16u, 32u, 48u, 128u})
            EXPECT_NE(std::find(sides.begin(), sides.end(), wanted), sides.end()) << wanted << " missing";
        for (const Icon& icon : icons)
            if (icon.width == 32 && icon.height == 32) {
                EXPECT_EQ(icon.pixels.at(16 * 32 + 4), 0xff2f5d8au);  // the blue at the left edge
                EXPECT_EQ(icon.pixels.at(0), 0u);                     // the rounded corner is clear
            }
    };
    checkIcon("Welcome to Quorvane");

    desktop_.warpPointer({400, 300});
    EXPECT_TRUE(reopenRunning(desktop_, environment()));
    ASSERT_TRUE(boardShown(true));
    checkIcon("Quorvane board");
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
    checkIcon("Quorvane Settings");

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

}  // namespace
}  // namespace quorvane::x11test
