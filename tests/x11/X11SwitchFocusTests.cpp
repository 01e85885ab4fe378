#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
#include "X11WorkspaceRigPlatform.h"
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"
#include "x11/X11TestProjects.h"

// The real quorvane executable with three xterms in School and one in Development, switched by Ctrl+Alt+2
// and Ctrl+Alt+1, under window managers as installed that focus each window as it is restored and hand the
// focus on when the active window is minimised (openbox, fluxbox). Back in School, the active window is
// the one the user activated there last, not the one restored last: through several switches, and also
// when the user activated it right after a switch back.
namespace quorvane::x11test {
namespace {

const std::vector<std::string> kSchoolTerms{"school-1", "school-2", "school-3"};
const std::string kDevelopmentTerm{"dev-1"};

class X11SwitchFocusTest : public ::testing::TestWithParam<std::string> {
protected:
    X11SwitchFocusTest() : desktop_(XSession::Options{.windowManagerName = GetParam()}) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }

    // Rules send xterms to School and the class DevTerm to Development, with automatic routing on and
    // both projects laid out freely.
    void saveWorkspace() {
        platform_.saveWorkspace(desktop_, dataFolder(), [&](testing::WorkspaceRig& rig) {
            std::vector<ApplicationRoutingRule> rules;
            for (const auto& [bundle, project] :
                 std::map<std::string, ProjectID>{{"x11.XTerm", school}, {"x11.DevTerm", development}}) {
                ApplicationRoutingRule rule;
                rule.id = platform_.uuids.makeRandom();
                rule.bundleIdentifier = bundle;
                rule.projectID = project;
                rule.isEnabled = true;
                rules.push_back(rule);
            }
            EXPECT_EQ(rig.store.replaceApplicationRules(rules), std::nullopt);
            rig.store.setAutomaticRoutingEnabled(true);
            for (ProjectLayoutConfiguration configuration : std::vector(rig.store.projectLayouts().get())) {
                configuration.preset = LayoutPreset::freeform;
                EXPECT_EQ(rig.store.updateProjectLayout(configuration), std::nullopt);
            }
        });
    }

    bool savedIn(const std::string& title, const ProjectID& project) const {
        const auto memberships = savedMemberships(dataFolder(), title);
        return memberships.size() == 1 && memberships.front().find(project.rawValue) != std::string::npos;
    }

    // The title of the project's record focused last, as the workspace file has it.
    std::string savedLatestFocus(const ProjectID& project) const {
        const auto json = savedWorkspace(dataFolder());
        if (json.is_discarded() || !json.contains("windows")) return {};
        std::string title;
        double latest = 0;
        for (const auto& window : json["windows"]) {
            if (window["membership"].dump().find(project.rawValue) == std::string::npos ||
                !window.contains("lastFocusedAt") || window["lastFocusedAt"].get<double>() <= latest)
                continue;
            latest = window["lastFocusedAt"].get<double>();
            title = window["fingerprint"].value("normalizedTitle", "");
        }
        return title;
    }

    // The window titled so, as xdotool finds it.
    std::optional<xcb_window_t> windowTitled(const std::string& title) {
        const auto id = shellOutput(desktop_, "xdotool search --name '^" + title + "$'");
        if (!id || id->empty()) return std::nullopt;
        return static_cast<xcb_window_t>(std::stoul(*id));
    }
    // The title of the active window among the xterms; what else is active otherwise.
    std::string activeTitle() {
        const auto active = XQuery(desktop_.session().display()).activeWindow();
        if (!active || *active == XCB_NONE) return "no window";
        for (const auto& [title, window] : windows_)
            if (window == *active) return title;
        return "window " + std::to_string(*active);
    }
    bool becomesActive(const std::string& title) {
        return desktop_.waitUntil([&] { return activeTitle() == title; }, 20s);
    }
    // The user activates the xterm, as a task list or a pager does.
    void activate(const std::string& title) {
        ASSERT_TRUE(
            desktop_.run("xdotool", {"windowactivate", "--sync", std::to_string(windows_.at(title))}));
        ASSERT_TRUE(becomesActive(title)) << activeTitle();
    }

    // Presses the project's shortcut and waits until the program logs the switch from `source` completed.
    void switchTo(Quorvane& app, const ProjectID& source, const ProjectID& target) {
        const std::size_t from = app.lines().size();
        ASSERT_TRUE(desktop_.run("xdotool", {"key", target == school ? "ctrl+alt+1" : "ctrl+alt+2"}));
        ASSERT_TRUE(app.awaitLineContaining(
            "Project switch " + source.rawValue + " to " + target.rawValue + " completed in ", from, 60s))
            << "the switch to " << target.rawValue << " did not complete";
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
    std::map<std::string, xcb_window_t> windows_;
};

TEST_P(X11SwitchFocusTest, BackInAProjectTheWindowTheUserActivatedThereLastHasTheFocus) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    Quorvane app(freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    ASSERT_GT(app.pid(), 0);
    const LogOnFailure log(app);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_TRUE(app.awaitLineContaining("Registered Ctrl+Alt+1 for ", 0, 30s));

    // Each project's windows open while it is the active one, so that no window manager's focus of a new
    // window belongs to another project.
    ASSERT_EQ(savedActiveProject(dataFolder()), school.rawValue);
    ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
    ASSERT_NE(desktop_.startXterm(kDevelopmentTerm, {"-class", "DevTerm"}), 0);
    ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(kDevelopmentTerm, development); }, 60s));
    ASSERT_NO_FATAL_FAILURE(switchTo(app, development, school));
    for (const std::string& title : kSchoolTerms) ASSERT_NE(desktop_.startXterm(title), 0);
    for (const std::string& title : kSchoolTerms)
        ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn(title, school); }, 60s)) << title;
    for (const std::string& title : kSchoolTerms) {
        windows_[title] = windowTitled(title).value_or(XCB_NONE);
        ASSERT_NE(windows_[title], XCB_NONE) << title;
    }
    windows_[kDevelopmentTerm] = windowTitled(kDevelopmentTerm).value_or(XCB_NONE);

    // The user's choice is kept through two round trips; the one made right after a switch back is
    // recorded as it is made, and kept from then on.
    const auto roundTrip = [&](const std::string& chosen) {
        ASSERT_NO_FATAL_FAILURE(switchTo(app, school, development));
        ASSERT_NO_FATAL_FAILURE(switchTo(app, development, school));
        EXPECT_TRUE(becomesActive(chosen)) << "the active window is " << activeTitle() << ", not " << chosen;
    };
    ASSERT_NO_FATAL_FAILURE(activate("school-1"));
    ASSERT_NO_FATAL_FAILURE(roundTrip("school-1"));
    ASSERT_NO_FATAL_FAILURE(roundTrip("school-1"));
    ASSERT_NO_FATAL_FAILURE(activate("school-2"));
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedLatestFocus(school) == "school-2"; }, 20s))
        << "School's latest focus is " << savedLatestFocus(school);
    ASSERT_NO_FATAL_FAILURE(roundTrip("school-2"));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11SwitchFocusTest, ::testing::Values("openbox", "fluxbox"),
                         [](const auto& info) { return info.param == "openbox" ? "Openbox" : "Fluxbox"; });

}  // namespace
}  // namespace quorvane::x11test
