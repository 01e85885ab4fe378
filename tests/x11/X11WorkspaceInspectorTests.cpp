#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "X11WindowQuery.h"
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
    explicit X11WorkspaceInspectorTest(const XSession::Options& options = {}) : desktop_(options) {}

    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::vector<std::string> environment() const {
        auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        // The toolkit publishes its widgets on the accessibility bus although no screen reader asked.
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");
        // The log keeps every step: a test follows the discovery "Scan windows" runs.
        environment.push_back("QUORVANE_LOG_LEVEL=debug");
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
        // The setup window first: as it comes to the front it would close the board.
        ASSERT_TRUE(awaitSetupWindowActive(desktop_));
        desktop_.warpPointer({400, 300});
        ASSERT_TRUE(reopenRunning(desktop_, environment()));
        ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
        ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+comma"}));
        ASSERT_TRUE(pressWhenShown("push button", "Diagnostics")) << "no Diagnostics page";
        ASSERT_TRUE(pressWhenShown("label", "Window inspection & recovery details", true)) << "no inspector";
    }
    void connectAccessibility() { tree_ = AccessibleTree::connect(bus_.address()); }

    X11TestDesktop desktop_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_{{accessibilityBusService}};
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
    tree_ = AccessibleTree::connect(bus_.address());
    ASSERT_NE(tree_, nullptr) << "no accessibility bus";
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    ASSERT_TRUE(awaitSetupWindowActive(desktop_));

    // A second launch opens the board; Ctrl+, in it opens the settings window.
    desktop_.warpPointer({400, 300});
    ASSERT_TRUE(reopenRunning(desktop_, environment()));
    ASSERT_TRUE(desktop_.waitUntil([&] { return boardPosition(desktop_).has_value(); }, 20s));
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
    // cell, once the page around the table is scrolled down to the row.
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
    // The table shows every column without scrolling sideways: the cell is where it stays.
    ASSERT_TRUE(desktop_.waitUntil(
        [&] {
            const auto previous = state;
            state = stateCell();
            return state && state == previous;
        },
        20s));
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

// How a line of text is drawn in a rectangle of the screen: its glyphs as runs of columns with ink (pixels
// far from the background, the rectangle's commonest colour), each with the height of its ink.
struct DrawnText {
    std::vector<int> glyphHeights;
    // Whether the last glyph is as tall as the text (a digit) and not a low one (an ellipsis's dots).
    bool endsInFullGlyph() const {
        if (glyphHeights.empty()) return false;
        return glyphHeights.back() * 2 > *std::max_element(glyphHeights.begin(), glyphHeights.end());
    }
};
DrawnText drawnText(const std::vector<std::uint32_t>& pixels, int width) {
    DrawnText text;
    if (pixels.empty() || width <= 0) return text;
    std::map<std::uint32_t, int> counts;
    for (const std::uint32_t pixel : pixels) ++counts[pixel];
    const std::uint32_t background =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    const auto ink = [&](std::uint32_t pixel) {
        int far = 0;
        for (int shift : {0, 8, 16})
            far = std::max(far, std::abs(int((pixel >> shift) & 0xff) - int((background >> shift) & 0xff)));
        return far > 96;
    };
    const int height = static_cast<int>(pixels.size()) / width;
    int top = height, bottom = -1;
    for (int x = 0; x < width; ++x) {
        int columnTop = height, columnBottom = -1;
        for (int y = 0; y < height; ++y)
            if (ink(pixels[static_cast<std::size_t>(y * width + x)])) {
                columnTop = std::min(columnTop, y);
                columnBottom = y;
            }
        if (columnBottom >= 0) {
            top = std::min(top, columnTop);
            bottom = std::max(bottom, columnBottom);
        }
        const bool last = x + 1 == width;
        if ((columnBottom < 0 || last) && bottom >= 0) {
            text.glyphHeights.push_back(bottom - top + 1);
            top = height;
            bottom = -1;
        }
    }
    return text;
}

// The inspector on a 1366 x 768 screen with a 30 pixel panel along the bottom, in the settings window as
// it opens there.
class X11WorkspaceInspectorSmallScreenTest : public X11WorkspaceInspectorTest {
protected:
    X11WorkspaceInspectorSmallScreenTest()
        : X11WorkspaceInspectorTest(XSession::Options{.outputs = "1366x768"}) {}
};

// A window of a process with a seven-digit identifier (a client in a PID namespace names its process as the
// namespace numbers it): the window table shows every column without sideways scrolling and the seven digits
// whole, as drawn on the screen.
TEST_F(X11WorkspaceInspectorSmallScreenTest, TheWindowTableShowsEveryColumnAndSevenDigitsWhole) {
    constexpr int width = 1366, height = 768, panelHeight = 30;
    const std::int32_t panel = desktop_.startClient("Panel");
    ASSERT_TRUE(
        desktop_.open(panel, {"Panel",
                              Rect(0, height - panelHeight, width, panelHeight),
                              {"dock", "strut=0:0:0:30:0:0:0:0:0:0:0:" + std::to_string(width - 1)}}));
    const std::string pid = "1234567";
    const std::int32_t client = desktop_.startClient("Namespaced");
    ASSERT_NE(client, 0);
    ASSERT_TRUE(desktop_.open(client, {"Far process", Rect(200, 150, 500, 400), {"pid=" + pid}}));
    connectAccessibility();
    ASSERT_NE(tree_, nullptr) << "no accessibility bus";
    Quorvane app(environment());
    ASSERT_TRUE(app.awaitLine("Quorvane launched"));
    openInspector();
    if (HasFatalFailure()) return;

    // The table and the row's cells, as laid out at the table's first scroll position.
    std::vector<Element> elements;
    std::optional<std::size_t> table;
    const auto findTable = [&] {
        elements = tree_->walk();
        table.reset();
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (elements[i].role == "table") table = i;
        return table && cellsNamed(elements, {pid}) == 1;
    };
    ASSERT_TRUE(desktop_.waitUntil(findTable, 60s)) << "no row of the process " << pid;
    const auto tableBox = tree_->extents(elements[*table].node);
    ASSERT_TRUE(tableBox.has_value());
    for (const Element& element : elements) {
        if (!element.parent || *element.parent != *table ||
            (element.role != "cell" && element.role != "column header"))
            continue;
        const auto box = tree_->extents(element.node);
        ASSERT_TRUE(box.has_value());
        EXPECT_GE((*box)[0], (*tableBox)[0]) << element.role << " \"" << element.name << "\"";
        EXPECT_LE((*box)[0] + (*box)[2], (*tableBox)[0] + (*tableBox)[2])
            << element.role << " \"" << element.name << "\" ends past the table's right edge at "
            << (*tableBox)[0] + (*tableBox)[2];
    }

    // The process cell on the screen: the page scrolled until it lies in the middle, the pointer away.
    const auto pidCell = [&]() -> std::optional<std::array<int, 4>> {
        elements = tree_->walk();
        for (const Element& element : elements)
            if (element.role == "cell" && element.name == pid) return tree_->extents(element.node);
        return std::nullopt;
    };
    ASSERT_TRUE(desktop_.run("wmctrl", {"-a", "Quorvane Settings"}));
    std::optional<std::array<int, 4>> cell = pidCell();
    for (int turns = 0; cell && ((*cell)[1] > 500 || (*cell)[1] < 150) && turns < 40; ++turns) {
        const int x = (*tableBox)[0] + 20;
        ASSERT_TRUE(desktop_.run(
            "xdotool", {"mousemove", std::to_string(x), "400", "click", (*cell)[1] > 500 ? "5" : "4"}));
        desktop_.waitUntil(
            [&] {
                const auto previous = cell;
                cell = pidCell();
                return cell != previous;
            },
            2s);
    }
    ASSERT_TRUE(cell && (*cell)[1] <= 500 && (*cell)[1] >= 150) << "the page did not scroll to the row";
    desktop_.warpPointer({2, 2});
    XQuery screen(desktop_.session().display());
    ASSERT_TRUE(screen.ok());
    DrawnText drawn;
    EXPECT_TRUE(desktop_.waitUntil(
        [&] {
            cell = pidCell();
            if (!cell) return false;
            const std::array<int, 4> inside{(*cell)[0] + 1, (*cell)[1] + 1, (*cell)[2] - 2, (*cell)[3] - 2};
            drawn = drawnText(screen.pixels(inside), inside[2]);
            return drawn.glyphHeights.size() >= 5 && drawn.endsInFullGlyph();
        },
        20s))
        << "the process cell, " << (cell ? (*cell)[2] : 0) << " pixels wide, draws "
        << drawn.glyphHeights.size() << " glyphs, the last "
        << (drawn.glyphHeights.empty() ? 0 : drawn.glyphHeights.back()) << " pixels high: cut short";

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(20s), 0);
}

}  // namespace
}  // namespace quorvane::x11test
