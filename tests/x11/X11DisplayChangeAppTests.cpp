#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "X11Edids.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"

// The real quorvane executable on two outputs with EDIDs under openbox, with automatic display recovery
// on: an output turned off and on again takes its xterm away and gives it back where it stood.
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
        ApplicationRoutingRule rule;
        rule.id = platform_.uuids.makeRandom();
        rule.bundleIdentifier = xterm.bundleIdentifier;
        rule.projectID = school;
        rule.isEnabled = true;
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

    static std::string lowered(std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
    // The saved membership of the window titled so; empty while it has none.
    std::string savedMembership(const std::string& title) const {
        std::ifstream file(dataFolder() / "workspace-v1.json");
        std::stringstream text;
        text << file.rdbuf();
        const auto json = nlohmann::json::parse(text.str(), nullptr, false);
        if (json.is_discarded() || !json.contains("windows")) return {};
        for (const auto& window : json["windows"])
            if (lowered(window["fingerprint"].value("normalizedTitle", "")) == lowered(title))
                return window["membership"].dump();
        return {};
    }

    // The outer frame of the window titled so, as the server has it.
    std::optional<Rect> frameOf(const std::string& title) {
        const auto id = shellOutput(desktop_, "xdotool search --name '^" + title + "$' | head -n 1");
        if (!id || id->empty()) return std::nullopt;
        return desktop_.serverFrame(static_cast<xcb_window_t>(std::stoul(*id)));
    }
    // The display part of the saved workspace; null while there is none.
    nlohmann::json savedDisplayState() const {
        std::ifstream file(dataFolder() / "workspace-v1.json");
        std::stringstream text;
        text << file.rdbuf();
        const auto json = nlohmann::json::parse(text.str(), nullptr, false);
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
    testing::PrivateBus bus_;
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

}  // namespace
}  // namespace quorvane::x11test
