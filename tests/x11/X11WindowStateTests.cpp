#include <gtest/gtest.h>

#include "platform/AccessibilityNames.h"
#include "platform/x11/X11Text.h"
#include "platform/x11/X11WindowRegistry.h"
#include "platform/x11/X11WindowState.h"

namespace quorvane {
namespace {

// Atoms numbered 100, 101, ... in the order X11Atom lists them.
X11Atoms fakeAtoms() {
    X11Atoms atoms;
    for (std::size_t i = 0; i < X11Atoms::count; ++i)
        atoms.set(static_cast<X11Atom>(i), static_cast<xcb_atom_t>(100 + i));
    return atoms;
}

const X11Atoms atoms = fakeAtoms();

TEST(X11WindowStateTest, SubroleFollowsTypeAndTransience) {
    struct Case {
        std::vector<X11Atom> types;
        bool transient;
        std::string_view subrole;
    };
    const xcb_atom_t unknownType = 7;
    const std::vector<Case> cases{
        {{}, false, ax::subrole::standardWindow},
        {{}, true, ax::subrole::dialog},
        {{X11Atom::netWmWindowTypeNormal}, false, ax::subrole::standardWindow},
        {{X11Atom::netWmWindowTypeNormal}, true, ax::subrole::unknown},
        {{X11Atom::netWmWindowTypeDialog}, false, ax::subrole::dialog},
        {{X11Atom::netWmWindowTypeUtility}, false, ax::subrole::floatingWindow},
        {{X11Atom::netWmWindowTypeToolbar}, false, ax::subrole::floatingWindow},
        {{X11Atom::netWmWindowTypeDock}, false, ax::subrole::unknown},
        {{X11Atom::netWmWindowTypeSplash, X11Atom::netWmWindowTypeNormal}, false, ax::subrole::unknown},
    };
    for (const auto& c : cases) {
        X11WindowState window;
        for (const auto type : c.types) window.types.push_back(atoms[type]);
        window.transient = c.transient;
        EXPECT_EQ(subroleOf(window, atoms), c.subrole)
            << c.types.size() << " types, transient " << c.transient;
    }

    // A type the backend does not know is passed over for the next one, as window managers read the list.
    X11WindowState extended;
    extended.types = {unknownType, atoms[X11Atom::netWmWindowTypeNormal]};
    EXPECT_EQ(subroleOf(extended, atoms), ax::subrole::standardWindow);
    extended.types = {unknownType};
    EXPECT_EQ(subroleOf(extended, atoms), ax::subrole::unknown);
}

TEST(X11WindowStateTest, OuterFrameGrowsTheClientByBorderAndExtentsAndMoveResizeUndoesIt) {
    X11WindowState window;
    window.size = Size{498, 375};
    window.rootPosition = Point{41, 80};
    window.border = 0;
    window.extents = {1, 1, 20, 5};
    EXPECT_EQ(outerFrame(window), (Rect{40, 60, 500, 400}));
    window.border = 2;
    EXPECT_EQ(outerFrame(window), (Rect{38, 58, 504, 404}));

    // A window manager that names its extents is asked for the frame's own corner; one whose extents were
    // measured from its frame window for the client's corner, border included: both put the frame where
    // asked.
    const auto northWest = X11Gravity::northWest;
    const auto fixed = X11Gravity::fixed;
    EXPECT_EQ(moveResizeFor(Point{38, 58}, Size{504, 404}, window.extents, window.border, false),
              (X11MoveResize{northWest, 38, 58, 498, 375}));
    EXPECT_EQ(moveResizeFor(Point{38, 58}, Size{504, 404}, window.extents, window.border, true),
              (X11MoveResize{fixed, 39, 78, 498, 375}));
    EXPECT_EQ(moveResizeFor(std::nullopt, Size{504, 404}, window.extents, 2, false),
              (X11MoveResize{northWest, {}, {}, 498, 375}));
    EXPECT_EQ(moveResizeFor(Point{-10.4, 3.6}, std::nullopt, {}, 0, false),
              (X11MoveResize{northWest, -10, 4, {}, {}}));
    // A frame smaller than its decorations still asks for a client of one pixel, never a negative one.
    EXPECT_EQ(moveResizeFor(std::nullopt, Size{1, 1}, window.extents, 0, true),
              (X11MoveResize{fixed, {}, {}, 1, 1}));

    EXPECT_EQ(outerFrame(X11WindowState{}), std::nullopt);
}

TEST(X11WindowStateTest, StateFlagsAllowedActionsLayersAndDesktops) {
    X11WindowState window;
    EXPECT_FALSE(isMinimized(window, atoms));
    window.wmState = 3;  // IconicState
    EXPECT_TRUE(isMinimized(window, atoms));
    window.wmState = 1;
    window.netState = {atoms[X11Atom::netWmStateHidden], atoms[X11Atom::netWmStateFullscreen]};
    EXPECT_TRUE(isMinimized(window, atoms));
    EXPECT_TRUE(isFullScreen(window, atoms));

    EXPECT_TRUE(allows(window, atoms[X11Atom::netWmActionResize])) << "no list: everything allowed";
    window.allowedActions = std::vector<xcb_atom_t>{atoms[X11Atom::netWmActionMove]};
    EXPECT_TRUE(allows(window, atoms[X11Atom::netWmActionMove]));
    EXPECT_FALSE(allows(window, atoms[X11Atom::netWmActionResize]));

    EXPECT_EQ(layerOf(window, atoms, 20), 0);
    window.netState = {atoms[X11Atom::netWmStateAbove]};
    EXPECT_EQ(layerOf(window, atoms, 20), 3);
    window.types = {atoms[X11Atom::netWmWindowTypeDock]};
    EXPECT_EQ(layerOf(window, atoms, 20), 20);
    EXPECT_FALSE(isRegularWindow(window, atoms));

    struct Case {
        std::optional<std::uint32_t> window;
        std::optional<std::uint32_t> current;
        bool shown;
    };
    for (const auto& c : std::vector<Case>{
             {{}, 1, true}, {1, 1, true}, {0, 1, false}, {0xFFFFFFFF, 1, true}, {2, {}, true}}) {
        X11WindowState onDesktop;
        onDesktop.desktop = c.window;
        EXPECT_EQ(isOnCurrentDesktop(onDesktop, c.current), c.shown);
    }
}

TEST(X11TextTest, PropertyTextBecomesValidUtf8) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const std::vector<Case> cases{
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"cut \xE2\x80", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(validUtf8(c.bytes), c.utf8) << c.bytes;
    EXPECT_EQ(latin1ToUtf8("caf\xE9"), "caf\xC3\xA9");
    // A text that was cut short loses the character the cut went through, and only that.
    EXPECT_EQ(validUtf8("cut \xE2\x80", true), "cut ");
    EXPECT_EQ(validUtf8("bad \xFF", true), "bad \xEF\xBF\xBD");
    EXPECT_EQ(validUtf8("bad \xE2\x80x", true), "bad \xEF\xBF\xBD\xEF\xBF\xBDx");
}

TEST(X11WindowRegistryTest, ATokenIsNeverGivenToALaterWindow) {
    X11WindowRegistry registry;
    const auto first = registry.tokenFor(0x400001);
    EXPECT_EQ(registry.tokenFor(0x400001), first);
    EXPECT_NE(registry.tokenFor(0x400002), first);
    EXPECT_EQ(registry.window(first), 0x400001u);

    registry.remember(0x400001, {.pid = 42});
    EXPECT_EQ(registry.forget(0x400001), first);
    EXPECT_EQ(registry.window(first), std::nullopt);
    EXPECT_EQ(registry.identity(0x400001), std::nullopt);
    // The server gives the id to a new window: it gets a token of its own.
    const auto reused = registry.tokenFor(0x400001);
    EXPECT_NE(reused, first);
    EXPECT_NE(reused, registry.tokenFor(0x400002));
}

}  // namespace
}  // namespace quorvane
