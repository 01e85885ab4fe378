#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11Edids.h"
#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"

// The real quorvane executable on two outputs with EDIDs under openbox, with automatic display recovery
// on: an output turned off and on again takes its xterm away and gives it back where it stood, and an xterm
// dropped on the other output's shape of the board moves there without holding up what follows.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

class X11DisplayChangeAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        edidClient_ = desktop_.startClient("EdidSetter");
        ASSERT_TRUE(desktop_.command(edidClient_, "edid\tDUMMY0\t" + hexOf(sampleEdid("SN-0", 0))));
        ASSERT_TRUE(desktop_.command(edidClient_, "edid\tDUMMY1\t" + hexOf(sampleEdid("SN-1", 1))));
    }
    void TearDown() override {
        if (edidClient_) desktop_.quit(edidClient_);
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }
    std::vector<std::string> environment() const {
        return freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
    }

    void run(Task<void> task) { runOnDesktop(desktop_, std::move(task)); }
    static Task<void> save(testing::WorkspaceRig& rig) {
        EXPECT_FALSE((co_await rig.mutations.persist(true)).has_value());
    }

    // A workspace in which new xterms go to the freeform "school" project by an application rule, with
    // automatic routing and automatic display recovery on, saved by an object graph of the test's that is
    // then dropped. A first xterm, closed again, tells the rule which application xterm is.
    void saveWorkspace() {
        const std::int32_t probe = desktop_.startXterm("Probe");
        ASSERT_NE(probe, 0);
        std::filesystem::create_directories(dataFolder());
        testing::WorkspaceRig rig(platform_.on(desktop_), dataFolder(),
                                  static_cast<std::int32_t>(::getpid()));
        run(rig.recover());
        const WindowDescriptor xterm = managedWindow(desktop_, rig, "Probe");
        ASSERT_FALSE(xterm.bundleIdentifier.empty());
        const ApplicationRoutingRule rule = platform_.routingRule(xterm.bundleIdentifier, school);
        EXPECT_EQ(rig.store.replaceApplicationRules({rule}), std::nullopt);
        rig.store.setAutomaticRoutingEnabled(true);
        for (ProjectLayoutConfiguration configuration : std::vector(rig.store.projectLayouts().get()))
            if (configuration.projectID == school) {
                configuration.preset = LayoutPreset::freeform;
                EXPECT_EQ(rig.store.updateProjectLayout(configuration), std::nullopt);
            }
        DisplayWorkspaceState state = rig.store.displayState().get();
        state.automaticRecoveryEnabled = true;
        EXPECT_EQ(rig.store.setDisplayState(state), std::nullopt);
        run(save(rig));
        run(rig.mutations.flush());
        if (ChildProcess* child = desktop_.process(probe)) {
            ::kill(probe, SIGTERM);
            child->waitForExit(10s);
        }
    }

    // The saved membership of the window titled so; empty while it has none.
    std::string savedMembership(const std::string& title) const {
        const auto memberships = savedMemberships(dataFolder(), title);
        return memberships.empty() ? std::string() : memberships.front();
    }

    // The outer frame of the window titled so, as the server has it, once the window manager shows it:
    // until then openbox's new frame is a 1x1 window at the origin.
    std::optional<Rect> frameOf(const std::string& title) {
        const auto id =
            shellOutput(desktop_, "xdotool search --onlyvisible --name '^" + title + "$' | head -n 1");
        if (!id || id->empty()) return std::nullopt;
        return desktop_.serverFrame(static_cast<xcb_window_t>(std::stoul(*id)));
    }
    // The display part of the saved workspace; null while there is none.
    nlohmann::json savedDisplayState() const {
        const auto json = savedWorkspace(dataFolder());
        if (json.is_discarded() || !json.contains("displayState")) return nullptr;
        return json["displayState"];
    }
    // The saved workspace places the window on the first output alone, and no recovery target waits.
    bool placedOnTheOutputLeft() const {
        const auto state = savedDisplayState();
        if (state.is_null() || !state.contains("workingPlacements") || !state.contains("recoveryStates"))
            return false;
        for (const auto& entry : state["recoveryStates"])
            if (!entry.contains("targetApplied") || entry["targetApplied"] != true) return false;
        for (const auto& entry : state["workingPlacements"])
            if (entry["checkpoint"]["topology"]["identities"].size() == 1) return true;
        return false;
    }

    X11TestDesktop desktop_{{.outputs = "1280x800,1280x800"}};
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
    std::int32_t edidClient_ = 0;
    const ProjectID school{"school"};
};

// The xterm was only opened on the second output, never moved: it still comes back when the output does.
TEST_F(X11DisplayChangeAppTest, AnXtermNeverMovedLeavesWithItsOutputAndComesBackWithIt) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));

    // Opened on the second output while the program runs, routed to the active project, never moved.
    ASSERT_NE(desktop_.startXterm("Traveller", {"-geometry", "60x15+1501+170"}), 0);
    std::optional<Rect> before;
    ASSERT_TRUE(desktop_.waitUntil([&] { return (before = frameOf("Traveller")).has_value(); }, 10s));
    ASSERT_GE(before->minX(), 1280) << rectText(*before);
    ASSERT_TRUE(desktop_.waitUntil(
        [&] { return savedMembership("Traveller").find("school") != std::string::npos; }, 30s))
        << savedMembership("Traveller");

    const auto near = [&](const std::optional<Rect>& frame) {
        return frame && std::abs(frame->minX() - before->minX()) <= 24 &&
               std::abs(frame->minY() - before->minY()) <= 24;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(desktop_.run("xrandr", {"--output", "DUMMY1", "--off"}));
        EXPECT_TRUE(desktop_.waitUntil(
            [&] {
                const auto frame = frameOf("Traveller");
                return frame && frame->maxX() <= 1280;
            },
            20s))
            << rectText(frameOf("Traveller").value_or(Rect{}));
        // Recovery on the output left has placed the window and saved that before the output returns.
        EXPECT_TRUE(desktop_.waitUntil([&] { return placedOnTheOutputLeft(); }, 20s))
            << savedDisplayState().dump();
        ASSERT_TRUE(
            desktop_.run("xrandr", {"--output", "DUMMY1", "--mode", "1280x800", "--right-of", "DUMMY0"}));
        EXPECT_TRUE(desktop_.waitUntil([&] { return near(frameOf("Traveller")); }, 20s))
            << rectText(frameOf("Traveller").value_or(Rect{})) << " instead of " << rectText(*before);
        // Back where its protected source puts it, the window's recovery state is gone from the file.
        EXPECT_TRUE(desktop_.waitUntil(
            [&] {
                const auto state = savedDisplayState();
                return !state.is_null() && state.contains("recoveryStates") &&
                       state["recoveryStates"].empty();
            },
            20s))
            << savedDisplayState().dump();
    }
    app.drain();  // the lines written since the last awaited one
    if (HasFailure())
        for (const std::string& line : app.lines()) std::cerr << line << '\n';

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
}

// The xterm, dragged by its title bar to the top centre, is released over the second output's shape in its
// own project's miniature on the board that opens there: it moves to that output, and the workspace stays
// free, so a project switch afterwards hides it.
TEST_F(X11DisplayChangeAppTest, AnXtermDroppedOnTheOtherOutputsShapeMovesThereAndASwitchFollows) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    auto tray = ChildProcess::start({QV_X_TRAY_HOST}, desktop_.environment());
    ASSERT_TRUE(tray);
    ASSERT_EQ(tray->readLine(10s), "ready");
    auto tree = AccessibleTree::connect(bus_.address());
    ASSERT_NE(tree, nullptr) << "no accessibility bus";
    std::vector<std::string> environment = this->environment();
    // The toolkit publishes its widgets on the accessibility bus although no screen reader asked.
    environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
    Quorvane app(environment);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    // The new user's setup window, once in front, takes neither the drag's press nor the focus.
    ASSERT_TRUE(awaitSetupWindowActive(desktop_));

    ASSERT_NE(desktop_.startXterm("Dropped", {"-geometry", "60x15+300+300"}), 0);
    ASSERT_TRUE(desktop_.waitUntil(
        [&] { return savedMembership("Dropped").find("school") != std::string::npos; }, 30s))
        << savedMembership("Dropped");

    ASSERT_TRUE(desktop_.run("xdotool", {"search", "--name", "^Dropped$", "windowactivate", "--sync"}));
    desktop_.settle();
    const auto id = shellOutput(desktop_, "xdotool search --name '^Dropped$' | head -n 1");
    const auto extents = shellOutput(desktop_, "xprop -id " + id.value_or("0") + " _NET_FRAME_EXTENTS");
    ASSERT_TRUE(id && extents);
    const auto frame = desktop_.serverFrame(static_cast<xcb_window_t>(std::stoul(*id)));
    ASSERT_TRUE(frame);
    int left = 0, right = 0, top = 0;
    ASSERT_EQ(
        std::sscanf(extents->substr(extents->find('=') + 1).c_str(), " %d, %d, %d", &left, &right, &top), 3)
        << *extents;
    Point pointer{frame->minX() + 100, frame->minY() + top / 2.0};
    const auto moveBy = [&](int dx, int dy) {
        constexpr int steps = 8;
        for (int step = 0; step < steps; ++step) {
            EXPECT_TRUE(desktop_.run(
                "xdotool",
                {"mousemove_relative", "--", std::to_string(dx * (step + 1) / steps - dx * step / steps),
                 std::to_string(dy * (step + 1) / steps - dy * step / steps)}));
            desktop_.settle();
        }
        pointer = {pointer.x + dx, pointer.y + dy};
    };
    EXPECT_TRUE(desktop_.run("xdotool", {"mousemove", std::to_string(static_cast<int>(pointer.x)),
                                         std::to_string(static_cast<int>(pointer.y))}));
    EXPECT_TRUE(desktop_.run("xdotool", {"mousedown", "1"}));
    desktop_.settle();
    moveBy(640 - static_cast<int>(pointer.x), 4 - static_cast<int>(pointer.y));
    ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
    desktop_.settle();

    // The miniature of the xterm's own project maps both outputs side by side, the second on its right
    // half; its caption takes at most a quarter of its height.
    std::optional<std::array<int, 4>> miniature;
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            const auto elements = tree->walk();
            for (const auto& element : elements)
                if (element.parent && elements[*element.parent].name == "School" &&
                    element.name == "Last known window positions across displays")
                    miniature = tree->extents(element.node);
            return miniature.has_value();
        },
        10s))
        << "no miniature on the board";
    const auto [x, y, width, height] = *miniature;
    moveBy(x + width * 3 / 4 - static_cast<int>(pointer.x), y + height / 2 - static_cast<int>(pointer.y));
    EXPECT_TRUE(desktop_.run("xdotool", {"mouseup", "1"}));
    desktop_.settle();

    const auto xterm = static_cast<xcb_window_t>(std::stoul(*id));
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            const auto moved = desktop_.serverFrame(xterm);
            return moved && moved->minX() >= 1280;
        },
        20s))
        << rectText(desktop_.serverFrame(xterm).value_or(Rect{}));
    EXPECT_TRUE(desktop_.waitUntil([&] { return !boardPosition(desktop_).has_value(); }, 10s));

    // The workspace is free again: Ctrl+Alt+2 switches to Development, which hides the xterm.
    EXPECT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            return shellOutput(desktop_, "xprop -id " + *id + " WM_STATE | sed -n 's/.*window state: //p'") ==
                   "Iconic";
        },
        20s))
        << "the switch after the drop did not hide the xterm";
    app.drain();
    if (HasFailure())
        for (const std::string& line : app.lines()) std::cerr << line << '\n';
    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(10s), 0);
    ::kill(tray->pid(), SIGTERM);
    tray->waitForExit(5s);
}

}  // namespace
}  // namespace quorvane::x11test
