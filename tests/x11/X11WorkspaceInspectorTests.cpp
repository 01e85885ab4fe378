#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"

// The workspace inspector of the real quorvane executable under openbox, read and pressed through the
// accessibility tree: the diagnostics page lists the live terminals in its window table, a frame round
// trip started from a row passes, "Scan windows" scans again and a switch button switches the project.
namespace quorvane::x11test {
namespace {

using Element = AccessibleTree::Element;

class X11WorkspaceInspectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::vector<std::string> environment() const {
        auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        // The toolkit publishes its widgets on the accessibility bus although no screen reader asked.
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        return environment;
    }

    bool pressWhenShown(const std::string& role, const std::string& name, bool ofParent = false) {
        return x11test::pressWhenShown(desktop_, *tree_, role, name, ofParent);
    }
    // Table cells whose text is one of `texts`.
    static std::size_t cellsNamed(const std::vector<Element>& elements,
                                  const std::vector<std::string>& texts) {
        return static_cast<std::size_t>(
            std::count_if(elements.begin(), elements.end(), [&](const Element& e) {
                return e.role == "cell" && std::find(texts.begin(), texts.end(), e.name) != texts.end();
            }));
    }

    // Opens the inspector of a running program: a second launch opens the board, Control+comma the
    // settings window, then its Diagnostics page and the inspector's disclosure.
    void openInspector() {
        desktop_.warpPointer({400, 300});
        {
            Quorvane second(environment());
            ASSERT_EQ(second.exitStatus(20s), 0);
        }
        ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 10s));
        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
        ASSERT_TRUE(pressWhenShown("push button", "Diagnostics")) << "no Diagnostics page";
        ASSERT_TRUE(pressWhenShown("label", "Window inspection & recovery details", true)) << "no inspector";
    }
    void connectAccessibility() {
        std::filesystem::create_directories(temporary_.path() / "accessibility");
        std::filesystem::permissions(temporary_.path() / "accessibility", std::filesystem::perms::owner_all);
        tree_ = AccessibleTree::connect(bus_.address(), (temporary_.path() / "accessibility").string());
    }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
    std::unique_ptr<AccessibleTree> tree_;
};

TEST_F(X11WorkspaceInspectorTest, TheDiagnosticsPageListsTheLiveTerminalsAndItsProofScanAndSwitchWork) {
    std::vector<std::string> pids;
    for (const char* title : {"Inspected one", "Inspected two", "Inspected three"}) {
        const std::int32_t pid = desktop_.startXterm(title);
        ASSERT_NE(pid, 0);
        ASSERT_TRUE(desktop_.waitUntil([&] { return desktop_.windowTitled(pid, title).has_value(); }, 20s));
        pids.push_back(std::to_string(pid));
    }
    // The accessibility bus runs before the program starts, so that it finds it at once.
    std::filesystem::create_directories(temporary_.path() / "accessibility");
    std::filesystem::permissions(temporary_.path() / "accessibility", std::filesystem::perms::owner_all);
    tree_ = AccessibleTree::connect(bus_.address(), (temporary_.path() / "accessibility").string());
    ASSERT_NE(tree_, nullptr) << "no accessibility bus";
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));

    // A second launch opens the board; Ctrl+, in it opens the settings window.
    desktop_.warpPointer({400, 300});
    {
        Quorvane second(environment());
        ASSERT_EQ(second.exitStatus(20s), 0);
    }
    ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 10s));
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));

    ASSERT_TRUE(pressWhenShown("push button", "Diagnostics")) << "no Diagnostics page in the settings window";
    // The inspector opens under its disclosure header, a button around the label.
    ASSERT_TRUE(pressWhenShown("label", "Window inspection & recovery details", true))
        << "no inspector on the Diagnostics page";

    // One row per terminal, found by its process identifier.
    std::vector<Element> elements;
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            elements = tree_->walk();
            return cellsNamed(elements, pids) == pids.size();
        },
        30s))
        << cellsNamed(elements, pids) << " of " << pids.size() << " terminals in the window table";
    std::optional<int> rows;
    for (const Element& element : elements)
        if (element.role == "table") rows = tree_->tableRows(element.node);
    EXPECT_EQ(rows, static_cast<int>(pids.size()));

    // A frame round trip of the first terminal from its row. The proof buttons are widgets inside the table,
    // outside the accessibility tree, so they are clicked where they are drawn: right of the row's State
    // cell, once the table and the page around it are scrolled to their right ends.
    const auto stateCell = [&]() -> std::optional<std::array<int, 4>> {
        elements = tree_->walk();
        for (std::size_t i = 0; i + 3 < elements.size(); ++i)
            if (elements[i].role == "cell" && elements[i].name == pids[0])
                return tree_->extents(elements[i + 3].node);
        return std::nullopt;
    };
    std::optional<std::array<int, 4>> state = stateCell();
    ASSERT_TRUE(state.has_value());
    // Down until the row is on the rig's 800-pixel-high screen, the settings window in front. The wheel
    // turns at x 400, inside the window and crossed by the table's rows.
    ASSERT_TRUE(desktop_.run("wmctrl", {"-a", "Quorvane Settings"}));
    ASSERT_TRUE(desktop_.run("xdotool",
                             {"mousemove", "400", "400", "click", "--repeat", "10", "--delay", "20", "5"}));
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            state = stateCell();
            return state && (*state)[1] + (*state)[3] < 780;
        },
        20s))
        << "the page did not scroll down: " << (state ? (*state)[1] : -1);
    // Right until the cell has moved left and stays put.
    const int unscrolled = (*state)[0];
    ASSERT_TRUE(desktop_.run("xdotool", {"mousemove", "400", std::to_string((*state)[1] + (*state)[3] / 2),
                                         "click", "--repeat", "40", "--delay", "20", "7"}));
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            const auto previous = state;
            state = stateCell();
            return state && (*state)[0] < unscrolled && state == previous;
        },
        20s))
        << "the table did not scroll";
    const auto element = desktop_.windowTitled(std::stoi(pids[0]), "Inspected one");
    ASSERT_TRUE(element.has_value());
    const auto window =
        static_cast<xcb_window_t>(desktop_.desktop().accessibility().windowNumber(*element).windowNumber);
    const auto frameBefore = desktop_.serverFrame(window);
    ASSERT_TRUE(frameBefore.has_value());
    const int x = (*state)[0] + (*state)[2] + 12;
    const int y = (*state)[1] + (*state)[3] / 2;
    ASSERT_TRUE(desktop_.run("xdotool", {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}));
    ASSERT_TRUE(pressWhenShown("label", "Control operations (1)", true))
        << "no control result after a click at " << x << ", " << y;
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            elements = tree_->walk();
            return std::any_of(elements.begin(), elements.end(), [](const Element& e) {
                return e.name.starts_with("Passed · XTerm · Inspected one · Frame round-trip · ");
            });
        },
        20s))
        << "the round trip did not pass";
    const auto frameAfter = desktop_.serverFrame(window);
    ASSERT_TRUE(frameAfter.has_value());
    EXPECT_LE(std::abs(frameAfter->origin.x - frameBefore->origin.x), 3);
    EXPECT_LE(std::abs(frameAfter->origin.y - frameBefore->origin.y), 3);
    EXPECT_LE(std::abs(frameAfter->size.width - frameBefore->size.width), 3);
    EXPECT_LE(std::abs(frameAfter->size.height - frameBefore->size.height), 3);

    // "Scan windows" runs a scan that finds the three terminals.
    const std::size_t before = app.lines().size();
    ASSERT_TRUE(pressWhenShown("push button", "Scan windows"));
    EXPECT_TRUE(app.awaitLineContaining("Window discovery finished with 3 manageable windows", before, 30s));

    // A switch from the page: the Development button becomes the active project's, and the card tells it.
    ASSERT_TRUE(pressWhenShown("push button", "Switch to Development, Ctrl+Alt+2"));
    const auto switched = [&] {
        elements = tree_->walk();
        const bool told = std::any_of(elements.begin(), elements.end(), [](const Element& e) {
            return e.role == "label" &&
                   e.name.find("Switched from School to Development in ") != std::string::npos;
        });
        return told &&
               findElement(elements, "push button", "Development, active project, Ctrl+Alt+2").has_value();
    };
    EXPECT_TRUE(desktop_.waitUntil(switched, 30s));

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

// The resident memory of a process in kibibytes; 0 when it cannot be read.
long residentKibibytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Titles and classes that are markup, with the inspector open and drawing them in its window table: no
// file they name is opened (/dev/zero would be read without end), the memory stays and the hot keys
// still switch. (The table's rows are widgets outside the accessibility tree; the widget tests check
// what they draw.)
TEST_F(X11WorkspaceInspectorTest, MarkupInTitlesAndClassesIsShownAsTextAndLoadsNothing) {
    // A file whose every opening inotify reports.
    const std::filesystem::path bait = temporary_.path() / "bait.png";
    std::ofstream(bait) << "not an image";
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, bait.c_str(), IN_OPEN | IN_ACCESS), 0);
    const auto baitOpenings = [&] {
        std::size_t events = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;
                 at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
                ++events;
        return events;
    };

    const std::string heading = "<h1>Pay now</h1><img src=" + bait.string() + ">";
    const std::string zero = "<img src=/dev/zero>";
    const std::string entities = "<br>&#47;home&#47;me&#47;notes.txt";
    const std::int32_t byClass = desktop_.startClient(heading, {"--window", "Hostile class"});
    const std::int32_t byZeroClass = desktop_.startClient(zero, {"--window", "Zero class"});
    const std::int32_t byTitle =
        desktop_.startClient("Hostile", {"--window", heading, "--window", zero, "--window", entities});
    ASSERT_NE(byClass, 0);
    ASSERT_NE(byZeroClass, 0);
    ASSERT_NE(byTitle, 0);
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            return desktop_.windowTitled(byClass, "Hostile class") &&
                   desktop_.windowTitled(byZeroClass, "Zero class") &&
                   desktop_.windowTitled(byTitle, entities);
        },
        20s));
    connectAccessibility();
    ASSERT_NE(tree_, nullptr) << "no accessibility bus";
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    ASSERT_TRUE(app.awaitLine("Registered Ctrl+Alt+2 for <private>"));
    openInspector();
    if (HasFatalFailure()) return;

    // The window table lists the five windows (one pid cell each), their markup drawn in its rows.
    const std::vector<std::string> pids = {std::to_string(byClass), std::to_string(byZeroClass),
                                           std::to_string(byTitle)};
    std::vector<Element> elements;
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            elements = tree_->walk();
            return cellsNamed(elements, pids) == 5;
        },
        60s))
        << cellsNamed(elements, pids) << " of 5 windows in the window table";
    const long before = residentKibibytes(app.pid());

    // The hot keys switch there and back.
    for (const char* chord : {"ctrl+alt+2", "ctrl+alt+1"}) {
        const std::size_t from = app.lines().size();
        ASSERT_TRUE(desktop_.run("xdotool", {"key", chord}));
        EXPECT_TRUE(app.awaitLineContaining(" completed in ", from, 30s)) << chord << " did not switch";
    }
    // Another walk after the switches; nothing was opened, and the memory did not grow by the gigabytes
    // an endless read takes (a sanitised build's own growth stays far below that).
    elements = tree_->walk();
    EXPECT_EQ(cellsNamed(elements, pids), 5u);
    EXPECT_EQ(baitOpenings(), 0u) << "the program opened " << bait;
    const long after = residentKibibytes(app.pid());
    EXPECT_LT(after, before + 512 * 1024) << before << " KiB before, " << after << " KiB after";
    ::close(watch);

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

}  // namespace
}  // namespace quorvane::x11test
