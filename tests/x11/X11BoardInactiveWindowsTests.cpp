#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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
#include "model/ApplicationRoutingRule.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"

// The board of the real quorvane executable under openbox with an xterm in School, xeyes in Development and
// xlogo in Personal, put there by application rules: the windows of the inactive projects, minimised while
// their projects are, are listed on the board, and a click on the xeyes card switches to Development.
// xeyes takes no input (its ICCCM input hint is false, without WM_TAKE_FOCUS): nothing waits for it to
// become the active window. xlogo is started with the same hint: openbox would otherwise activate it as it
// maps, and the program follows an activated application into the project of its window when that reads
// before the rule's minimise, so the test would start in Personal or in School by timing.
namespace quorvane::x11test {
namespace {

class X11BoardInactiveWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }
    std::vector<std::string> environment() const {
        auto environment = freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        return environment;
    }

    // A workspace whose rules send xterm to School, xeyes to Development and xlogo to Personal, with
    // automatic routing on.
    void saveWorkspace() {
        platform_.saveWorkspace(desktop_, dataFolder(), [this](testing::WorkspaceRig& rig) {
            std::vector<ApplicationRoutingRule> rules;
            for (const auto& [application, project] :
                 {std::pair{"x11.XTerm", "school"}, std::pair{"x11.XEyes", "development"},
                  std::pair{"x11.XLogo", "personal"}}) {
                const ApplicationRoutingRule rule = platform_.routingRule(application, ProjectID{project});
                rules.push_back(rule);
            }
            EXPECT_EQ(rig.store.replaceApplicationRules(rules), std::nullopt);
            rig.store.setAutomaticRoutingEnabled(true);
        });
    }

    // The WM_STATE of the client window titled so. The search also finds windows of the client that the
    // window manager does not manage (they carry no WM_STATE) and lists them in no fixed order: every match
    // is read.
    std::optional<std::string> windowState(const std::string& title) {
        return shellOutput(desktop_, "for id in $(xdotool search --name '^" + title +
                                         "$'); do xprop -id $id WM_STATE; done | grep 'window state'");
    }
    bool iconic(const std::string& title) {
        const auto state = windowState(title);
        return state && state->find("Iconic") != std::string::npos;
    }
    // Every window with a name, its name and its WM_STATE, for a failure's report.
    std::string windowStates() {
        auto child = ChildProcess::start(
            {"/bin/sh", "-c",
             "for id in $(xdotool search --name .); do echo \"$id $(xdotool getwindowname $id) "
             "$(xprop -id $id WM_STATE | grep 'window state')\"; done"},
            desktop_.environment());
        std::string states = "windows on the rig:\n";
        while (child)
            if (const auto line = child->readLine(5s))
                states += *line + '\n';
            else
                break;
        return states;
    }
    bool normal(const std::string& title) {
        const auto state = windowState(title);
        return state && state->find("Normal") != std::string::npos;
    }

    // Starts quorvane on the saved workspace with its three windows routed and School laid out, and opens
    // the board by a second launch; `boardX` and `boardY` are its top-left corner.
    void startWithBoard(Quorvane& app, int& boardX, int& boardY) {
        ASSERT_TRUE(app.awaitOutput());
        ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));

        // Routed by the rules as they open: the inactive projects' windows are iconified.
        ASSERT_NE(desktop_.startXterm("SchoolTerm"), 0);
        ASSERT_NE(desktop_.startProgram("xeyes", {}), 0);
        ASSERT_NE(desktop_.startProgram("xlogo", {"-xrm", "*input: false"}), 0);
        EXPECT_TRUE(desktop_.waitUntil([&] { return iconic("xeyes") && iconic("xlogo"); }, 90s))
            << "xeyes and xlogo are not minimised with their projects";

        ASSERT_TRUE(desktop_.waitUntil([&] { return normal("SchoolTerm"); }, 30s));
        // The xterm joining School lays School out; the board's controls are disabled until that ends.
        ASSERT_TRUE(app.awaitLineContaining("Membership layout completed", 0, 30s));

        // A second launch opens the board.
        desktop_.warpPointer({400, 300});
        ASSERT_TRUE(reopenRunning(desktop_, environment()));
        std::optional<std::string> board;
        ASSERT_TRUE(desktop_.waitUntil([&] { return (board = boardPosition(desktop_)).has_value(); }, 20s));
        desktop_.settle();
        boardX = std::stoi(board->substr(0, board->find(',')));
        boardY = std::stoi(board->substr(board->find(',') + 1));
    }

    // The milliseconds of every "Window focus for <application> finished in N ms" line from `from` on.
    static std::vector<double> focusTimes(const Quorvane& app, const std::string& application,
                                          std::size_t from) {
        const std::string prefix = "Window Focus for " + application + " finished in ";
        std::vector<double> times;
        for (std::size_t i = from; i < app.lines().size(); ++i) {
            const std::string& line = app.lines()[i];
            if (const auto at = line.find(prefix); at != std::string::npos)
                times.push_back(std::stod(line.substr(at + prefix.size())));
        }
        return times;
    }

    // On any failure, however the test ends: the windows as the rig sees them and the program's log.
    class FailureReport {
    public:
        FailureReport(X11BoardInactiveWindowsTest& test, Quorvane& app) : test_(test), app_(app) {}
        FailureReport(const FailureReport&) = delete;
        FailureReport& operator=(const FailureReport&) = delete;
        ~FailureReport() {
            if (!test_.HasFailure()) return;
            std::cerr << test_.windowStates();
            app_.drain();
            for (const std::string& line : app_.lines()) std::cerr << line << '\n';
        }

    private:
        X11BoardInactiveWindowsTest& test_;
        Quorvane& app_;
    };

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_F(X11BoardInactiveWindowsTest, MinimisedWindowsOfInactiveProjectsAreListedAndAClickSwitchesToThem) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    Quorvane app(environment());
    const FailureReport report(*this, app);
    int boardX = 0, boardY = 0;
    startWithBoard(app, boardX, boardY);
    if (HasFatalFailure()) return;

    // The board is a popup, which the toolkit leaves out of the accessibility tree: its xeyes card is
    // clicked where the board draws it on this rig, the first card of the middle tile (Development), under
    // the tile's miniature. A click there without a card does nothing; on the card it switches to
    // Development, which shows xeyes, and then focuses xeyes, which fails at once: nothing waits for a
    // window that takes no input to become active.
    app.drain();
    const std::size_t before = app.lines().size();
    ASSERT_TRUE(desktop_.run(
        "xdotool", {"mousemove", std::to_string(boardX + 279), std::to_string(boardY + 198), "click", "1"}));
    EXPECT_TRUE(app.awaitLineContaining("Project switch school to development completed in ", before, 30s));
    EXPECT_TRUE(desktop_.waitUntil([&] { return normal("xeyes") && iconic("SchoolTerm"); }, 20s));
    // The clicked window's focus comes right after the switch: the card, not the tile, was clicked.
    EXPECT_TRUE(app.awaitLineContaining("Window Focus for XEyes finished", before, 20s));
    app.drain();
    const std::vector<double> focusing = focusTimes(app, "XEyes", before);
    EXPECT_FALSE(focusing.empty());
    // Below the one-second bound the program sets on every accessibility call: a wait for xeyes to become
    // active would run it out, on a quiet machine or a busy one.
    for (const double milliseconds : focusing)
        EXPECT_LT(milliseconds, 1000.0) << "a focus of xeyes waited out a deadline";
    const bool reported = std::any_of(
        app.lines().begin() + static_cast<std::ptrdiff_t>(before), app.lines().end(),
        [](const std::string& line) {
            return line.find("Project switch school to development completed") != std::string::npos &&
                   line.find("with 0 window failures") != std::string::npos;
        });
    EXPECT_TRUE(reported);

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(60s), 0);
}

// A window card dragged from School's tile onto Personal's moves the xterm to Personal, which minimises it
// with its project. The cards are drawn where the click test above finds them: the first of each tile
// under its miniature, the tiles 200 points apart.
TEST_F(X11BoardInactiveWindowsTest, AWindowCardDraggedOntoAnotherProjectMovesItsWindowThere) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    Quorvane app(environment());
    const FailureReport report(*this, app);
    int boardX = 0, boardY = 0;
    startWithBoard(app, boardX, boardY);
    if (HasFatalFailure()) return;

    // SchoolTerm's card pressed, dragged in steps over Development's tile and dropped on xlogo's card.
    ASSERT_TRUE(desktop_.run("xdotool", {"mousemove", std::to_string(boardX + 79),
                                         std::to_string(boardY + 198), "mousedown", "1"}));
    desktop_.settle();
    for (int step = 0; step < 8; ++step) {
        EXPECT_TRUE(desktop_.run("xdotool", {"mousemove_relative", "--", "50", "0"}));
        desktop_.settle();
    }
    EXPECT_TRUE(desktop_.run("xdotool", {"mouseup", "1"}));
    EXPECT_TRUE(desktop_.waitUntil([&] { return iconic("SchoolTerm"); }, 20s))
        << "the xterm did not go with Personal";

    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(60s), 0);
}

}  // namespace
}  // namespace quorvane::x11test
