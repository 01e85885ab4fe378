#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

namespace quorvane::x11test {

// The real quorvane executable and xterms known by their titles, under the window manager the test is given
// as installed, with rules that send xterms to School and the class DevTerm to Development.
class X11TermProjectsTest : public ::testing::TestWithParam<std::string> {
protected:
    explicit X11TermProjectsTest(const std::vector<testing::BusService>& busServices = {})
        : X11TermProjectsTest(XSession::Options{.windowManagerName = GetParam()}, busServices) {}
    X11TermProjectsTest(const XSession::Options& options, const std::vector<testing::BusService>& busServices)
        : desktop_(options), bus_(busServices) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }

    // The rules, with automatic routing on and every project laid out freely; then `edit`.
    void saveRoutedWorkspace(const std::function<void(testing::WorkspaceRig&)>& edit = {}) {
        platform_.saveWorkspace(desktop_, dataFolder(), [&](testing::WorkspaceRig& rig) {
            const std::vector<ApplicationRoutingRule> rules{
                platform_.routingRule("x11.XTerm", school),
                platform_.routingRule("x11.DevTerm", development)};
            EXPECT_EQ(rig.store.replaceApplicationRules(rules), std::nullopt);
            rig.store.setAutomaticRoutingEnabled(true);
            for (ProjectLayoutConfiguration configuration : std::vector(rig.store.projectLayouts().get())) {
                configuration.preset = LayoutPreset::freeform;
                EXPECT_EQ(rig.store.updateProjectLayout(configuration), std::nullopt);
            }
            if (edit) edit(rig);
        });
    }
    bool savedIn(const std::string& title, const ProjectID& project) const {
        const auto memberships = savedMemberships(dataFolder(), title);
        return memberships.size() == 1 && memberships.front().find(project.rawValue) != std::string::npos;
    }

    // The window titled so, as xdotool finds it. xdotool's search ends with an X error when a window it
    // walks past goes away meanwhile (a menu, a tooltip): it searches again, for a few seconds.
    std::optional<xcb_window_t> windowTitled(const std::string& title) {
        std::optional<xcb_window_t> found;
        desktop_.waitUntil(
            [&] {
                const auto id = shellOutput(desktop_, "xdotool search --name '^" + title + "$' 2>/dev/null");
                if (id && !id->empty()) found = static_cast<xcb_window_t>(std::stoul(*id));
                return found.has_value();
            },
            5s);
        return found;
    }
    // The title of the active window among the xterms; what else is active otherwise.
    std::string activeTitle() {
        const auto active = XQuery(desktop_.session().display()).activeWindow();
        if (!active || *active == XCB_NONE) return "no window";
        for (const auto& [title, window] : windows_)
            if (window == *active) return title;
        return "window " + std::to_string(*active) + " (" +
               shellOutput(desktop_, "xdotool getwindowname " + std::to_string(*active)).value_or("") + ")";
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

}  // namespace quorvane::x11test
