#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "layout/LayoutOutcomeText.h"
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"

// The real quorvane executable on a 1366 x 768 screen with a 30 pixel panel along the bottom: School lays an
// xterm and GTK 3's widget factory out as a main window and a stack, the widget factory in the stack column
// (or as the main window) though it cannot shrink below about 1366 x 741, taller than the 738-pixel work
// area. It is moved inside the work area as much as fits (its top-left corner inside), and each layout says
// in the words of its case that it is too large for its place: taller than the work area, with its top edge
// at the work area's top (not that it was moved inside, which it cannot be); a switch away and back counts it
// as one failure.
namespace quorvane::x11test {
namespace {

constexpr int kWidth = 1366;
constexpr int kHeight = 768;
constexpr int kPanel = 30;

class X11OversizedWindowTest : public ::testing::TestWithParam<const char*> {
protected:
    X11OversizedWindowTest() : desktop_(XSession::Options{.outputs = "1366x768"}) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }

    // Rules send xterms and the widget factory to School, laid out as a main window (the xterm's) and a
    // stack.
    void saveWorkspace() {
        platform_.saveWorkspace(desktop_, dataFolder(), [&](testing::WorkspaceRig& rig) {
            std::vector<ApplicationRoutingRule> rules;
            for (const char* application : {"x11.XTerm", "org.gtk.WidgetFactory"}) {
                const ApplicationRoutingRule rule = platform_.routingRule(application, ProjectID{"school"});
                rules.push_back(rule);
            }
            EXPECT_EQ(rig.store.replaceApplicationRules(rules), std::nullopt);
            rig.store.setAutomaticRoutingEnabled(true);
            for (ProjectLayoutConfiguration configuration : std::vector(rig.store.projectLayouts().get()))
                if (configuration.projectID == ProjectID{"school"}) {
                    configuration.preset = LayoutPreset::masterAndStack;
                    configuration.primaryApplicationBundleIdentifier = GetParam();
                    EXPECT_EQ(rig.store.updateProjectLayout(configuration), std::nullopt);
                }
        });
    }

    // The widget factory's outer frame, as the server has it.
    std::optional<Rect> factoryFrame() {
        const auto id =
            shellOutput(desktop_, "xdotool search --onlyvisible --class gtk3-widget-factory | head -n 1");
        if (!id || id->empty()) return std::nullopt;
        return desktop_.serverFrame(static_cast<xcb_window_t>(std::stoul(*id)));
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_P(X11OversizedWindowTest, AWindowThatCannotShrinkToItsTileEndsInsideTheWorkAreaAsOneFailure) {
    const std::int32_t panel = desktop_.startClient("Panel");
    ASSERT_TRUE(
        desktop_.open(panel, {"Panel",
                              Rect(0, kHeight - kPanel, kWidth, kPanel),
                              {"dock", "strut=0:0:0:30:0:0:0:0:0:0:0:" + std::to_string(kWidth - 1)}}));
    saveWorkspace();
    if (HasFatalFailure()) return;
    Quorvane app(freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    struct AtExit {
        std::function<void()> run;
        ~AtExit() { run(); }
    } report{[&] {
        if (!HasFailure()) return;
        app.drain();
        for (const std::string& line : app.lines()) std::cerr << line << '\n';
    }};
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+1 for ", 0, 30s));

    ASSERT_NE(desktop_.startXterm("Main"), 0);
    ASSERT_TRUE(app.awaitLineContaining("Membership layout completed", 0, 60s));
    ASSERT_NE(desktop_.startProgram("gtk3-widget-factory", {},
                                    {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "NO_AT_BRIDGE=1"}),
              0);
    ASSERT_TRUE(desktop_.waitUntil([&] { return factoryFrame().has_value(); }, 60s));

    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
    ASSERT_TRUE(app.awaitLineContaining("Project switch school to development completed", 0, 60s));
    const std::size_t from = app.lines().size();
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+1"}));
    ASSERT_TRUE(app.awaitLineContaining("Project switch development to school completed", from, 60s));
    app.drain();
    std::size_t line = from;
    while (app.lines()[line].find("Project switch development to school completed") == std::string::npos)
        ++line;
    EXPECT_NE(app.lines()[line].find(" with 1 window failure"), std::string::npos) << app.lines()[line];

    const auto frame = factoryFrame();
    ASSERT_TRUE(frame.has_value());
    // Said once by the layout of the switch back, in the words of its case: taller (or wider) than the work
    // area where it cannot fit, never that it was moved inside.
    const bool taller = frame->size.height > kHeight - kPanel;
    const bool wider = frame->size.width > kWidth;
    std::vector<std::string> expected;
    if (taller || wider) {
        expected = {message(taller && wider ? OversizedWindowOutcome::largerThanWorkArea
                            : taller        ? OversizedWindowOutcome::tallerThanWorkArea
                                            : OversizedWindowOutcome::widerThanWorkArea)};
    } else {
        expected = {message(OversizedWindowOutcome::movedInside),
                    message(OversizedWindowOutcome::staysInside)};
    }
    std::vector<std::string> said;
    for (std::size_t index = from; index < app.lines().size(); ++index)
        if (const auto at = app.lines()[index].find("Too large for its place"); at != std::string::npos)
            said.push_back(app.lines()[index].substr(at));
    ASSERT_EQ(said.size(), 1u) << ::testing::PrintToString(said);
    EXPECT_NE(std::ranges::find(expected, said.front()), expected.end())
        << said.front() << " for a frame of " << frame->size.width << " x " << frame->size.height;
    EXPECT_GE(frame->minX(), 0);
    EXPECT_GE(frame->minY(), 0);
    EXPECT_LE(frame->maxX(), kWidth);
    // Wholly inside the work area, or as much as fits with its top edge at the top.
    if (frame->size.height <= kHeight - kPanel) {
        EXPECT_LE(frame->maxY(), kHeight - kPanel);
    } else {
        EXPECT_EQ(frame->minY(), 0);
    }

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

// The main window is the xterm's, or the widget factory's, which cannot fit even alone: the xterm then takes
// the main place and the widget factory alone fails.
INSTANTIATE_TEST_SUITE_P(MainWindows, X11OversizedWindowTest,
                         ::testing::Values("x11.XTerm", "org.gtk.WidgetFactory"), [](const auto& info) {
                             return std::string(info.param) == "x11.XTerm" ? "Terminal" : "WidgetFactory";
                         });

}  // namespace
}  // namespace quorvane::x11test
