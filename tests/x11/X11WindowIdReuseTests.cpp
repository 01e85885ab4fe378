#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "platform/AccessibilityNames.h"
#include "platform/x11/X11WindowRegistry.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"
#include "x11/X11TestProjects.h"

// The real quorvane executable under openbox with automatic routing on: the X server hands a closed
// client's resource ids to the next client that connects, so a new window can carry the id of a window
// that was closed. It is a new window all the same: routed, hidden and shown with its own project.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

class X11WindowIdReuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }
    std::vector<std::string> environment() const {
        auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        // The toolkit publishes its widgets on the accessibility bus although no screen reader asked.
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        return environment;
    }

    // Presses the element with this role whose name ends with `name` (or its parent) once a walk finds it.
    bool pressWhenShown(const std::string& role, const std::string& name, bool ofParent = false) {
        std::optional<AccessibleTree::Node> node;
        const bool shown = desktop_.waitUntil(
            [&] {
                const auto elements = tree_->walk();
                for (const auto& element : elements)
                    if (element.role == role && element.name.ends_with(name)) {
                        if (!ofParent) node = element.node;
                        if (ofParent && element.parent) node = elements[*element.parent].node;
                        break;
                    }
                return node.has_value();
            },
            30s);
        return shown && tree_->press(*node);
    }

    // A workspace with automatic routing on, saved by an object graph of the test's that is then dropped.
    void saveWorkspace() {
        platform_.saveWorkspace(desktop_, dataFolder(), [](testing::WorkspaceRig& rig) {
            rig.store.setAutomaticRoutingEnabled(true);
        });
    }

    std::vector<std::string> savedMemberships(const std::string& title) const {
        return x11test::savedMemberships(dataFolder(), title);
    }
    bool savedIn(const std::string& title, const ProjectID& project) const {
        const auto memberships = savedMemberships(title);
        return memberships.size() == 1 && memberships.front().find(project.rawValue) != std::string::npos;
    }

    bool hidden(std::int32_t pid, const std::string& title) {
        const auto element = desktop_.windowTitled(pid, title);
        if (!element) return false;
        const AttributeRead read =
            desktop_.desktop().accessibility().copyAttribute(*element, ax::attribute::minimized);
        return read.get<bool>() != nullptr && *read.get<bool>();
    }

    void reuseAClosedWindowsId(bool xterms);

    // Opens a window titled so in a new process of the given class: an xterm or the test client. Its
    // process identifier and window id.
    std::pair<std::int32_t, std::optional<xcb_window_t>> openWindow(bool xterm, const std::string& className,
                                                                    const std::string& title) {
        if (!xterm) {
            const std::int32_t pid = desktop_.startClient(className);
            return {pid, pid == 0 ? std::nullopt : desktop_.open(pid, {.title = title})};
        }
        const std::int32_t pid = desktop_.startXterm(title, {"-class", className});
        std::optional<AccessibilityElement> element;
        if (pid == 0 || !desktop_.waitUntil(
                            [&] { return (element = desktop_.windowTitled(pid, title)).has_value(); }, 20s))
            return {pid, std::nullopt};
        const auto number = desktop_.desktop().accessibility().windowNumber(*element);
        return {pid, static_cast<xcb_window_t>(number.windowNumber)};
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
    std::unique_ptr<AccessibleTree> tree_;
};

void X11WindowIdReuseTest::reuseAClosedWindowsId(bool xterms) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    // The accessibility bus runs before the program starts, so that it finds it at once.
    tree_ = AccessibleTree::connect(bus_.address());
    ASSERT_NE(tree_, nullptr) << "no accessibility bus";
    Quorvane app(environment());
    const LogOnFailure log(app);
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_TRUE(app.awaitLine("Registered Ctrl+Alt+2 for <private>", 60s));

    // A window opened in the active school project and closed again with its client.
    const auto [first, closed] = openWindow(xterms, "Reuser", "Closing");
    ASSERT_NE(first, 0);
    ASSERT_TRUE(closed.has_value());
    ASSERT_TRUE(desktop_.waitUntil([&] { return savedIn("Closing", school); }, 30s))
        << ::testing::PrintToString(savedMemberships("Closing"));
    if (xterms) {
        ASSERT_EQ(::kill(first, SIGTERM), 0);
        ASSERT_TRUE(desktop_.process(first)->waitForExit(10s));
    } else {
        desktop_.quit(first);
    }
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
    ASSERT_TRUE(
        desktop_.waitUntil([&] { return savedActiveProject(dataFolder()) == development.rawValue; }, 30s));

    // Clients connect until one gets the closed window's id for its window; the others stay, so that
    // the next one connects in the closed client's place. They are of another application class: the
    // closed window's record may claim a later window of its own application from evidence, as it would
    // a relaunched application's, whatever that window's id.
    std::int32_t reuser = 0;
    std::string title;
    std::vector<std::string> open;  // the process identifiers of the windows open
    for (int attempt = 0; attempt < 8 && reuser == 0; ++attempt) {
        const std::string name = "Newcomer " + std::to_string(attempt);
        const auto [client, window] = openWindow(xterms, "Newcomer", name);
        ASSERT_NE(client, 0);
        ASSERT_TRUE(window.has_value());
        open.push_back(std::to_string(client));
        if (*window == *closed) {
            reuser = client;
            title = name;
        }
    }
    ASSERT_NE(reuser, 0) << "no client got the closed window's id " << *closed;

    // It is routed to the active project as a window of its own; the closed window's record keeps its
    // project.
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedIn(title, development); }, 30s))
        << ::testing::PrintToString(savedMemberships(title));
    // A switch away hides it; a switch back shows it.
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+1"}));
    EXPECT_TRUE(desktop_.waitUntil([&] { return hidden(reuser, title); }, 30s));
    // Each switch runs to its end before the next starts (one asked for meanwhile would take its place).
    // The lines are read only as they are awaited: past the switch away's, the next switch to development
    // completed is the one back, not the first one above.
    ASSERT_TRUE(app.awaitLineContaining("Project switch development to school completed", 0, 30s));
    const std::size_t back = app.lines().size();
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
    EXPECT_TRUE(desktop_.waitUntil([&] { return !hidden(reuser, title); }, 30s));
    // The switch ends by showing its overlay, a window of the program's, and the toolkit closes an open
    // board when one shows: the board opens after that.
    ASSERT_TRUE(app.awaitLineContaining("Project switch school to development completed", back, 30s));

    // The inspector lists one row per open window, the reusing one with its own process, and none for the
    // closed window.
    desktop_.warpPointer({400, 300});
    ASSERT_TRUE(reopenRunning(desktop_, environment()));
    ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
    ASSERT_TRUE(pressWhenShown("push button", "Diagnostics")) << "no Diagnostics page in the settings window";
    ASSERT_TRUE(pressWhenShown("label", "Window inspection & recovery details", true))
        << "no inspector on the Diagnostics page";
    const auto listed = [&](const std::string& pid) {
        std::size_t rows = 0;
        for (const auto& element : tree_->walk())
            if (element.role == "cell" && element.name == pid) ++rows;
        return rows;
    };
    EXPECT_TRUE(desktop_.waitUntil([&] { return listed(std::to_string(reuser)) == 1; }, 30s));
    EXPECT_EQ(listed(std::to_string(first)), 0u) << "the closed window is listed";
    std::optional<int> rows;
    for (const auto& element : tree_->walk())
        if (element.role == "table") rows = tree_->tableRows(element.node);
    EXPECT_EQ(rows, static_cast<int>(open.size()));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

TEST_F(X11WindowIdReuseTest, ATestClientWindowWithAClosedWindowsIdIsANewWindow) {
    reuseAClosedWindowsId(false);
}

TEST_F(X11WindowIdReuseTest, AnXtermWithAClosedXtermsIdIsANewWindow) {
    reuseAClosedWindowsId(true);
}

}  // namespace
}  // namespace quorvane::x11test

namespace quorvane::x11test {
namespace {

// A read of the server that began before a window was destroyed answers for the
// destroyed window: it gives that id neither a token nor an identity, also once
// a new window carries the id; reads begun later do.
TEST(X11WindowRegistryReads, AReadGivesNothingForAWindowDestroyedSinceItBegan) {
    X11WindowRegistry registry;
    constexpr xcb_window_t id = 0x2200004;
    const std::uint64_t closed = registry.tokenFor(id);
    const auto early = registry.beginRead();
    ASSERT_EQ(registry.forget(id), closed);
    const std::uint64_t reopened = registry.tokenFor(id);  // the event reader meets the new window
    EXPECT_NE(reopened, closed);
    EXPECT_EQ(registry.tokenFor(id, *early), std::nullopt);
    registry.remember(id, {.pid = 7}, *early);
    EXPECT_EQ(registry.identity(id), std::nullopt);

    const auto late = registry.beginRead();
    EXPECT_EQ(registry.tokenFor(id, *late), reopened);
    registry.remember(id, {.pid = 8}, *late);
    EXPECT_EQ(registry.identity(id)->pid, 8);
}

// Nothing is kept of a window once it is gone and no read that began before its
// end is in use.
TEST(X11WindowRegistryReads, NothingIsKeptOfWindowsThatAreGone) {
    X11WindowRegistry registry;
    auto read = registry.beginRead();
    for (xcb_window_t id = 0x400001; id < 0x400001 + 500; ++id) {
        registry.tokenFor(id);
        registry.remember(id, {.pid = 9});
        registry.forget(id);
    }
    EXPECT_EQ(registry.counts(), (X11WindowRegistry::Counts{0, 0, 500}));
    read.reset();
    EXPECT_EQ(registry.counts(), X11WindowRegistry::Counts{});
}

}  // namespace
}  // namespace quorvane::x11test
