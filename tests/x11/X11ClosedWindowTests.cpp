#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "platform/AccessibilityNames.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"
#include "x11/X11TestProjects.h"

// The real quorvane executable under openbox with automatic routing on, and terminals as users open them:
// xterms of one class, often with one title, one process per window. A terminal the user closed is gone:
// the next one is a new window of the project active when it opens. Windows that went away with their
// application, or while the program was not running, come back to their project.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

class X11ClosedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        saveFreshWorkspace();
    }
    // Two projects, no window, automatic routing on.
    void saveFreshWorkspace() {
        platform_.saveWorkspace(desktop_, dataFolder(), [](testing::WorkspaceRig& rig) {
            rig.store.setAutomaticRoutingEnabled(true);
        });
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }

    // Starts the program and waits until it switches by its shortcuts. Its log keeps every step: the test
    // follows its discoveries.
    void start() {
        std::vector<std::string> environment =
            freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path());
        environment.push_back("QUORVANE_LOG_LEVEL=debug");
        app_ = std::make_unique<Quorvane>(std::move(environment));
        ASSERT_TRUE(app_->awaitOutput());
        ASSERT_TRUE(app_->awaitLineContaining("Window observation started for ", 0, 60s));
        ASSERT_TRUE(app_->awaitLine("Registered Ctrl+Alt+3 for <private>", 60s));
    }
    // Stops it as the session's end does; its log goes to the test's output when the test failed.
    void stop() {
        if (!app_) return;
        app_->drain();
        if (HasFailure())
            for (const std::string& line : app_->lines()) std::cerr << line << '\n';
        EXPECT_EQ(::kill(app_->pid(), SIGTERM), 0);
        EXPECT_EQ(app_->exitStatus(20s), 0);
        app_.reset();
    }
    void TearDown() override { stop(); }

    void switchTo(const ProjectID& project) {
        const std::string key = project == school        ? "ctrl+alt+1"
                                : project == development ? "ctrl+alt+2"
                                                         : "ctrl+alt+3";
        ASSERT_TRUE(desktop_.run("xdotool", {"key", key}));
        ASSERT_TRUE(
            desktop_.waitUntil([&] { return savedActiveProject(dataFolder()) == project.rawValue; }, 30s));
    }

    std::vector<std::string> savedMemberships(const std::string& title) const {
        return x11test::savedMemberships(dataFolder(), title);
    }
    // One record of that title, in this project.
    bool savedIn(const std::string& title, const ProjectID& project) const {
        const auto memberships = savedMemberships(title);
        return memberships.size() == 1 && memberships.front().find(project.rawValue) != std::string::npos;
    }
    bool waitSavedIn(const std::string& title, const ProjectID& project,
                     std::chrono::milliseconds timeout = 30s) {
        const bool saved = desktop_.waitUntil([&] { return savedIn(title, project); }, timeout);
        EXPECT_TRUE(saved) << title << " in " << project.rawValue << ": "
                           << ::testing::PrintToString(savedMemberships(title));
        return saved;
    }

    bool hidden(std::int32_t pid, const std::string& title) {
        const auto element = desktop_.windowTitled(pid, title);
        return element && minimized(*element);
    }
    bool minimized(const AccessibilityElement& window) {
        const AttributeRead read =
            desktop_.desktop().accessibility().copyAttribute(window, ax::attribute::minimized);
        return read.get<bool>() != nullptr && *read.get<bool>();
    }
    bool waitHidden(std::int32_t pid, const std::string& title, bool wanted) {
        return desktop_.waitUntil([&] { return hidden(pid, title) == wanted; }, 30s);
    }

    // An xterm of the usual class with this title, once its window is there.
    std::int32_t openTerminal(const std::string& title) {
        const std::int32_t pid = desktop_.startXterm(title);
        EXPECT_NE(pid, 0);
        EXPECT_TRUE(desktop_.waitUntil([&] { return desktop_.windowTitled(pid, title).has_value(); }, 20s));
        return pid;
    }
    // Closes the terminal's window as its close button does; the terminal ends with it.
    void closeTerminal(std::int32_t pid, const std::string& title) {
        const auto element = desktop_.windowTitled(pid, title);
        ASSERT_TRUE(element.has_value());
        const auto number = desktop_.desktop().accessibility().windowNumber(*element);
        std::ostringstream id;
        id << "0x" << std::hex << number.windowNumber;
        ASSERT_TRUE(desktop_.run("wmctrl", {"-i", "-c", id.str()}));
        ASSERT_TRUE(desktop_.process(pid)->waitForExit(10s)) << "the terminal did not end";
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
    std::unique_ptr<Quorvane> app_;
};

TEST_F(X11ClosedWindowTest, AClosedTerminalClaimsNoLaterTerminalAlsoAfterARestart) {
    start();
    if (HasFatalFailure()) return;

    // The same title: the new terminal stays in the project active when it opens.
    const std::string shell = "me@host: ~";
    const std::int32_t closed = openTerminal(shell);
    ASSERT_TRUE(waitSavedIn(shell, school));
    closeTerminal(closed, shell);
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedMemberships(shell).empty(); }, 30s))
        << "the closed terminal is still saved: " << ::testing::PrintToString(savedMemberships(shell));
    switchTo(development);
    const std::int32_t next = openTerminal(shell);
    ASSERT_TRUE(waitSavedIn(shell, development));
    EXPECT_FALSE(desktop_.waitUntil([&] { return hidden(next, shell); }, 3s))
        << "the new terminal was put away";
    switchTo(school);
    EXPECT_TRUE(waitHidden(next, shell, true));
    switchTo(development);
    EXPECT_TRUE(waitHidden(next, shell, false));

    // A close title: routed at once, not held back for the closed terminal's record.
    const std::int32_t first = openTerminal("e2e-first");
    ASSERT_TRUE(waitSavedIn("e2e-first", development));
    closeTerminal(first, "e2e-first");
    switchTo(school);
    const std::int32_t near = openTerminal("e2e-next1");
    EXPECT_TRUE(waitSavedIn("e2e-next1", school, 20s));
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedMemberships("e2e-first").empty(); }, 30s));

    // Closed, the program restarted with Development active, a terminal of the same title opened: a new
    // window of Development, not the closed one of School.
    closeTerminal(near, "e2e-next1");
    switchTo(development);
    EXPECT_TRUE(desktop_.waitUntil([&] { return savedMemberships("e2e-next1").empty(); }, 30s));
    stop();
    start();
    if (HasFatalFailure()) return;
    const std::int32_t reopened = openTerminal("e2e-next1");
    EXPECT_TRUE(waitSavedIn("e2e-next1", development));
    EXPECT_FALSE(desktop_.waitUntil([&] { return hidden(reopened, "e2e-next1"); }, 3s));
}

TEST_F(X11ClosedWindowTest, WindowsThatWentWithTheirApplicationOrWhileStoppedComeBackToTheirProject) {
    start();
    if (HasFatalFailure()) return;
    const std::vector<std::string> documents{"Notes one", "Notes two", "Notes three"};
    const std::int32_t editor = desktop_.startClient("Notebook");
    ASSERT_NE(editor, 0);
    for (const std::string& title : documents) ASSERT_TRUE(desktop_.open(editor, {.title = title}));
    const std::string shell = "me@host: ~";
    const std::int32_t terminal = openTerminal(shell);
    for (const std::string& title : documents) ASSERT_TRUE(waitSavedIn(title, school));
    ASSERT_TRUE(waitSavedIn(shell, school));

    // The window manager goes and comes back: the windows it stopped managing were not closed.
    const std::size_t mark = app_->lines().size();
    ASSERT_TRUE(desktop_.session().stopWindowManager());
    ASSERT_TRUE(app_->awaitLineContaining("to no window manager", mark, 30s));
    ASSERT_TRUE(desktop_.session().startWindowManager());
    ASSERT_TRUE(app_->awaitLineContaining("Window observation started for ", mark, 60s));
    desktop_.settle();
    for (const std::string& title : documents) EXPECT_TRUE(savedIn(title, school)) << title;
    EXPECT_TRUE(savedIn(shell, school)) << ::testing::PrintToString(savedMemberships(shell));
    switchTo(development);

    // The application is killed with its three windows open and started again: its windows return to
    // School, put away while Development is active.
    ASSERT_EQ(::kill(editor, SIGKILL), 0);
    ASSERT_TRUE(desktop_.process(editor)->waitForExit(10s));
    const std::int32_t relaunched = desktop_.startClient("Notebook");
    ASSERT_NE(relaunched, 0);
    for (const std::string& title : documents) ASSERT_TRUE(desktop_.open(relaunched, {.title = title}));
    for (const std::string& title : documents) {
        EXPECT_TRUE(waitSavedIn(title, school));
        EXPECT_TRUE(waitHidden(relaunched, title, true)) << title;
    }

    // The program stops with the terminal open; the terminal is closed while it does not run. A terminal
    // of that title opened after the start is the remembered one: back in School, put away.
    stop();
    ASSERT_EQ(::kill(terminal, SIGTERM), 0);
    ASSERT_TRUE(desktop_.process(terminal)->waitForExit(10s));
    start();
    if (HasFatalFailure()) return;
    const std::int32_t again = openTerminal(shell);
    EXPECT_TRUE(waitSavedIn(shell, school));
    EXPECT_TRUE(waitHidden(again, shell, true));
}

// A browser relaunched with its session: one process, every main window with the window role "browser",
// each window opened under the browser's name and given its page's title a moment later. Each window comes
// back to the project it was in, bound to its saved record: none becomes a new window of the active project.
TEST_F(X11ClosedWindowTest, ABrowserThatTitlesItsWindowsLateGetsThemBackIntoTheirProjects) {
    start();
    if (HasFatalFailure()) return;
    const Rect alphaFrame(60, 60, 560, 420);
    const Rect betaFrame(90, 90, 560, 420);
    const std::vector<std::string> role{"role=browser"};
    const std::int32_t browser = desktop_.startClient("Browser");
    ASSERT_NE(browser, 0);
    ASSERT_TRUE(desktop_.open(browser, {"Page alpha", alphaFrame, role}));
    ASSERT_TRUE(waitSavedIn("Page alpha", school));
    switchTo(development);
    ASSERT_TRUE(desktop_.open(browser, {"Page beta", betaFrame, role}));
    ASSERT_TRUE(waitSavedIn("Page beta", development));
    switchTo(school);
    ASSERT_TRUE(waitHidden(browser, "Page beta", true));
    desktop_.quit(browser);

    app_->drain();
    const std::size_t mark = app_->lines().size();
    const std::int32_t relaunched = desktop_.startClient("Browser");
    ASSERT_NE(relaunched, 0);
    ASSERT_TRUE(desktop_.open(relaunched, {"Browser", alphaFrame, role}));
    ASSERT_TRUE(desktop_.open(relaunched, {"Browser", betaFrame, role}));
    // The program has read both windows under the browser's name before their titles come.
    ASSERT_TRUE(app_->awaitLineContaining("Window discovery finished with 2 manageable windows", mark, 30s));
    ASSERT_TRUE(desktop_.command(relaunched, "title\tBrowser\tPage alpha"));
    ASSERT_TRUE(desktop_.command(relaunched, "title\tBrowser\tPage beta"));

    const auto backInItsProject = [&](const std::vector<SavedRecord>& records, const std::string& title,
                                      const ProjectID& project) {
        return std::ranges::count_if(records, [&](const SavedRecord& record) {
                   return record.title == title &&
                          record.membership.find(project.rawValue) != std::string::npos &&
                          record.processIdentifier == relaunched;
               }) == 1;
    };
    const auto bound = [&] {
        const auto records = savedRecords(dataFolder(), "x11.Browser");
        return records.size() == 2 && backInItsProject(records, "page alpha", school) &&
               backInItsProject(records, "page beta", development);
    };
    EXPECT_TRUE(desktop_.waitUntil(bound, 30s))
        << "the saved records are not bound to the relaunched windows, or a window became a new record";
    EXPECT_TRUE(waitHidden(relaunched, "Page beta", true));
    EXPECT_FALSE(hidden(relaunched, "Page alpha"));
    switchTo(development);
    EXPECT_TRUE(waitHidden(relaunched, "Page beta", false));
    EXPECT_TRUE(waitHidden(relaunched, "Page alpha", true));
    EXPECT_EQ(savedRecords(dataFolder(), "x11.Browser").size(), 2u);
}

// A browser relaunched from the project the user is in: its windows open under the browser's name, in
// either order, and the browser gives each its page's title itself, half a second to a few seconds later,
// while openbox focuses each new window. Each window comes back to its own project, and the user stays in
// theirs: the focus openbox gives a window being recovered switches to no project.
TEST_F(X11ClosedWindowTest, ABrowserRelaunchedWithLateTitlesLeavesTheUserInTheirProject) {
    const Rect alphaFrame(60, 60, 560, 420);
    const Rect betaFrame(90, 90, 560, 420);
    struct Case {
        const char* name;
        bool alphaFirst;
        const char* alphaAfter;  // milliseconds
        const char* betaAfter;
        ProjectID relaunchedFrom;
    };
    const std::vector<Case> cases{Case{"alpha first", true, "1000", "600", development},
                                  Case{"beta first", false, "3000", "500", development},
                                  Case{"beta first from School", false, "800", "8000", school}};
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        // Each case with the program started afresh, and a browser of its own.
        stop();
        start();
        if (HasFatalFailure()) return;
        const std::string name = "Browser" + std::to_string(index);
        const std::string bundle = "x11." + name;
        const auto window = [&](const Rect& frame, const std::string& after, const std::string& page) {
            return ClientWindow{name, frame, {"role=browser", "title-after=" + after + ":" + page}};
        };
        const auto recordsIn = [&](const ProjectID& project) {
            return std::ranges::count_if(savedRecords(dataFolder(), bundle), [&](const SavedRecord& record) {
                return record.membership.find(project.rawValue) != std::string::npos;
            });
        };

        // The first run: "Page alpha" opened in School, "Page beta" in Development; the browser quits there.
        switchTo(school);
        const std::int32_t browser = desktop_.startClient(name);
        ASSERT_NE(browser, 0);
        ASSERT_TRUE(desktop_.open(browser, window(alphaFrame, "500", "Page alpha")));
        ASSERT_TRUE(desktop_.waitUntil([&] { return recordsIn(school) == 1; }, 30s));
        switchTo(development);
        ASSERT_TRUE(desktop_.open(browser, window(betaFrame, "500", "Page beta")));
        ASSERT_TRUE(desktop_.waitUntil([&] { return recordsIn(development) == 1; }, 30s));
        ASSERT_TRUE(
            desktop_.waitUntil([&] { return desktop_.windowTitled(browser, "Page beta").has_value(); }, 30s));
        desktop_.quit(browser);

        const ProjectID& here = c.relaunchedFrom;
        const ProjectID& there = here == school ? development : school;
        const std::string herePage = here == school ? "Page alpha" : "Page beta";
        const std::string therePage = here == school ? "Page beta" : "Page alpha";
        if (here != development) switchTo(here);
        const std::int32_t relaunched = desktop_.startClient(name);
        ASSERT_NE(relaunched, 0);
        const ClientWindow alpha = window(alphaFrame, c.alphaAfter, "Page alpha");
        const ClientWindow beta = window(betaFrame, c.betaAfter, "Page beta");
        ASSERT_TRUE(desktop_.open(relaunched, c.alphaFirst ? alpha : beta));
        ASSERT_TRUE(desktop_.open(relaunched, c.alphaFirst ? beta : alpha));

        const auto bound = [&] {
            const auto records = savedRecords(dataFolder(), bundle);
            return records.size() == 2 && std::ranges::all_of(records, [&](const SavedRecord& record) {
                       return record.processIdentifier == relaunched;
                   });
        };
        EXPECT_TRUE(desktop_.waitUntil(bound, 30s)) << "the saved records are not bound to the relaunched "
                                                       "windows, or a window became a new record";
        EXPECT_TRUE(waitHidden(relaunched, therePage, true)) << therePage << " is not put away";
        EXPECT_TRUE(waitHidden(relaunched, herePage, false));
        EXPECT_EQ(savedActiveProject(dataFolder()), here.rawValue) << "the user was switched away";
        EXPECT_EQ(recordsIn(school), 1);
        EXPECT_EQ(recordsIn(development), 1);
        switchTo(there);
        EXPECT_TRUE(waitHidden(relaunched, therePage, false));
        EXPECT_TRUE(waitHidden(relaunched, herePage, true));
        desktop_.quit(relaunched);
    }
}

// A browser restoring its session titles its windows a second after it maps them, and shows its last-used
// window again each time the program puts it away (150 ms later, once, asking for its activation), as
// Firefox ESR does. Relaunched from either project, with the program running and restarted between, and
// with a project shortcut pressed right after the relaunch: no switch comes but the user's own, every
// window ends in its own project, shown or put away with it, and the records stay two.
TEST_F(X11ClosedWindowTest, ABrowserThatShowsItsLastUsedWindowAgainSwitchesNoProject) {
    const Rect alphaFrame(60, 60, 560, 420);
    const Rect betaFrame(90, 90, 560, 420);
    const std::string bundle = "x11.Browser";
    const auto window = [&](const Rect& frame, const std::string& page, bool showsAgain) {
        std::vector<std::string> flags{"role=browser", "title-after=1000:" + page};
        if (showsAgain) flags.push_back("shows-again=150x1");
        return ClientWindow{"Browser", frame, flags};
    };
    const auto recordsIn = [&](const ProjectID& project, std::int32_t pid) {
        return std::ranges::count_if(savedRecords(dataFolder(), bundle), [&](const SavedRecord& record) {
            return record.membership.find(project.rawValue) != std::string::npos &&
                   record.processIdentifier == pid;
        });
    };
    const auto switches = [&](std::size_t mark) {
        app_->drain();
        const auto lines = app_->lines();
        return std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())),
                             lines.end(), [](const std::string& line) {
                                 return line.find("Project switch ") != std::string::npos &&
                                        line.find(" completed in ") != std::string::npos;
                             });
    };

    // The first run: "Page alpha" opened in School, "Page beta" in Development; the browser quits there.
    start();
    if (HasFatalFailure()) return;
    const std::int32_t first = desktop_.startClient("Browser");
    ASSERT_NE(first, 0);
    ASSERT_TRUE(desktop_.open(first, window(alphaFrame, "Page alpha", false)));
    ASSERT_TRUE(desktop_.waitUntil([&] { return recordsIn(school, first) == 1; }, 30s));
    // The switch's last line comes after the saved project: it is in before the rounds count switches.
    const std::size_t beforeSwitch = app_->lines().size();
    switchTo(development);
    ASSERT_TRUE(app_->awaitLineContaining(" completed in ", beforeSwitch, 10s));
    ASSERT_TRUE(desktop_.open(first, window(betaFrame, "Page beta", false)));
    ASSERT_TRUE(desktop_.waitUntil([&] { return recordsIn(development, first) == 1; }, 30s));
    desktop_.quit(first);

    struct Round {
        ProjectID here;
        bool restarted;
        std::optional<ProjectID> pressed;  // the shortcut pressed right after the relaunch
    };
    const std::vector<Round> rounds{{development, false, std::nullopt}, {school, false, std::nullopt},
                                    {development, true, std::nullopt},  {school, true, std::nullopt},
                                    {development, false, school},       {school, true, development}};
    for (const Round& round : rounds) {
        SCOPED_TRACE("relaunched from " + round.here.rawValue + (round.restarted ? ", restarted" : "") +
                     (round.pressed ? ", switched to " + round.pressed->rawValue : ""));
        if (round.restarted) {
            stop();
            start();
            if (HasFatalFailure()) return;
        }
        if (savedActiveProject(dataFolder()) != round.here.rawValue) {
            const std::size_t before = app_->lines().size();
            switchTo(round.here);
            ASSERT_TRUE(app_->awaitLineContaining(" completed in ", before, 10s));
        }
        app_->drain();
        const std::size_t mark = app_->lines().size();
        const ProjectID ends = round.pressed.value_or(round.here);
        const std::string shownPage = ends == school ? "Page alpha" : "Page beta";
        const std::string hiddenPage = ends == school ? "Page beta" : "Page alpha";
        const std::int32_t relaunched = desktop_.startClient("Browser");
        ASSERT_NE(relaunched, 0);
        ASSERT_TRUE(desktop_.open(relaunched, window(alphaFrame, "Page alpha", ends != school)));
        ASSERT_TRUE(desktop_.open(relaunched, window(betaFrame, "Page beta", ends != development)));
        if (round.pressed) {
            ASSERT_TRUE(
                desktop_.run("xdotool", {"key", *round.pressed == school ? "ctrl+alt+1" : "ctrl+alt+2"}));
        }

        EXPECT_TRUE(desktop_.waitUntil(
            [&] { return recordsIn(school, relaunched) == 1 && recordsIn(development, relaunched) == 1; },
            40s))
            << "a window is not back in its project, or became a new record: "
            << savedRecords(dataFolder(), bundle).size() << " records";
        EXPECT_TRUE(waitHidden(relaunched, hiddenPage, true)) << hiddenPage << " is not put away";
        EXPECT_TRUE(waitHidden(relaunched, hiddenPage, false))
            << "the browser did not show " << hiddenPage << " again";
        EXPECT_TRUE(waitHidden(relaunched, hiddenPage, true)) << hiddenPage << " is not put away again";
        EXPECT_TRUE(waitHidden(relaunched, shownPage, false)) << shownPage << " is not shown";
        EXPECT_FALSE(desktop_.waitUntil([&] { return !hidden(relaunched, hiddenPage); }, 3s))
            << hiddenPage << " was left shown";
        EXPECT_EQ(savedActiveProject(dataFolder()), ends.rawValue) << "the user was switched away";
        EXPECT_EQ(switches(mark), round.pressed ? 1 : 0) << "a switch the user did not ask for";
        EXPECT_EQ(savedRecords(dataFolder(), bundle).size(), 2u);
        desktop_.quit(relaunched);
    }
}

// A browser shows its last-used window again, and asks for its activation, 150 ms after a switch put it
// away, as Firefox ESR does: the window goes away again and the user stays in the project they switched to.
TEST_F(X11ClosedWindowTest, AWindowASwitchPutAwayThatItsApplicationShowsAgainGoesAgain) {
    start();
    if (HasFatalFailure()) return;
    const std::int32_t pid = desktop_.startClient("Browser");
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(desktop_.open(
        pid, ClientWindow{"Page alpha", Rect(60, 60, 560, 420), {"role=browser", "shows-again=150x1"}}));
    ASSERT_TRUE(waitSavedIn("Page alpha", school));
    app_->drain();
    const std::size_t mark = app_->lines().size();
    const auto linesSince = [&](const std::string& first, const std::string& second) {
        app_->drain();
        const auto lines = app_->lines();
        return std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(std::min(mark, lines.size())),
                             lines.end(), [&](const std::string& line) {
                                 return line.find(first) != std::string::npos &&
                                        line.find(second) != std::string::npos;
                             });
    };

    switchTo(development);
    EXPECT_TRUE(desktop_.waitUntil(
        [&] { return linesSince("Minimize for Browser", " finished as changed ") >= 2; }, 30s))
        << "the window shown again was not put away again";
    EXPECT_TRUE(waitHidden(pid, "Page alpha", true)) << "Page alpha is not put away";
    EXPECT_FALSE(desktop_.waitUntil([&] { return !hidden(pid, "Page alpha"); }, 3s))
        << "Page alpha was left shown";
    EXPECT_EQ(savedActiveProject(dataFolder()), development.rawValue) << "the user was switched away";
    EXPECT_EQ(linesSince("Project switch ", " completed in "), 1) << "a switch the user did not ask for";
    desktop_.quit(pid);
}

// Applications of one process and three windows, one in each project, quit and started again four times:
// from each project, with the program running and restarted between. A file manager gives each window a
// role of its launch ("Files-<seconds>-<random>") and titles it by its folder; a browser titles its three
// windows alike ("Notes", a moment after they open under its name) and restores their sizes, 700, 900 and
// 1,100 pixels wide, while openbox places them (in projects laid out freeform). Every window comes back to
// its own project, bound to its record, the user stays in their project, and the number of records stays
// three.
TEST_F(X11ClosedWindowTest, RelaunchedApplicationsKeepEachWindowInItsProjectAndOneRecordEach) {
    const std::vector<ProjectID> projects{school, development, personal};
    const std::vector<std::string> folders{"Documents", "Music", "Pictures"};
    const std::vector<double> widths{700, 900, 1100};
    struct Kind {
        std::string name;
        bool byWidth;  // the windows told apart by their widths, else by their titles
    };
    const auto window = [&](const Kind& kind, std::size_t i, bool again) {
        if (!kind.byWidth)
            return ClientWindow{
                folders[i], Rect(40 + 60 * static_cast<double>(i), 40, 640, 480), {"launch-role"}};
        std::vector<std::string> flags{"role=browser", "title-after=600:Notes"};
        if (again) flags.push_back("size-only");
        return ClientWindow{"Browser", Rect(20, 30 + 40 * static_cast<double>(i), widths[i], 500), flags};
    };
    // Which of the three windows a width or a title is.
    const auto which = [&](const Kind& kind, double width,
                           const std::string& title) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < projects.size(); ++i)
            if (kind.byWidth ? std::abs(width - widths[i]) <= 20 : title == folders[i]) return i;
        return std::nullopt;
    };
    const auto liveWindow = [&](const Kind& kind, std::int32_t pid, std::size_t i) {
        std::optional<AccessibilityElement> found;
        for (const AccessibilityElement& element : desktop_.windowsOf(pid)) {
            auto& accessibility = desktop_.desktop().accessibility();
            const AttributeRead size = accessibility.copyAttribute(element, ax::attribute::size);
            const AttributeRead title = accessibility.copyAttribute(element, ax::attribute::title);
            if (size.get<Size>() && title.get<std::string>() &&
                which(kind, size.get<Size>()->width, *title.get<std::string>()) == i)
                found = element;
        }
        return found;
    };
    // Each saved record bound to a window of this process, one for each window, in its own project.
    const auto boundInTheirProjects = [&](const Kind& kind, std::int32_t pid) {
        const auto json = savedWorkspace(dataFolder());
        if (json.is_discarded() || !json.contains("windows")) return false;
        std::vector<int> found(projects.size(), 0);
        for (const auto& record : json["windows"]) {
            if (record["fingerprint"].value("bundleIdentifier", "") != "x11." + kind.name) continue;
            const double width =
                record.contains("savedFrame") ? record["savedFrame"].value("width", 0.0) : 0.0;
            std::string title = record["fingerprint"].value("normalizedTitle", "");
            if (!title.empty())
                title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
            const auto index = which(kind, width, title);
            if (!index || !record.contains("windowServerIdentity") ||
                record["windowServerIdentity"].value("processIdentifier", 0) != pid ||
                record["membership"].dump().find(projects[*index].rawValue) == std::string::npos)
                return false;
            ++found[*index];
        }
        return std::ranges::all_of(found, [](int count) { return count == 1; });
    };
    struct Round {
        ProjectID here;
        std::vector<std::size_t> order;
        bool restarted;
    };
    const std::vector<Round> rounds{{development, {0, 1, 2}, false},
                                    {school, {2, 1, 0}, false},
                                    {personal, {1, 2, 0}, true},
                                    {development, {2, 0, 1}, true}};

    for (const Kind& kind : {Kind{"Files", false}, Kind{"Browser", true}}) {
        SCOPED_TRACE(kind.name);
        // A new workspace; windows told apart by their sizes keep them: their projects are laid out freeform.
        stop();
        std::filesystem::remove_all(dataFolder());
        platform_.saveWorkspace(desktop_, dataFolder(), [&](testing::WorkspaceRig& rig) {
            rig.store.setAutomaticRoutingEnabled(true);
            for (ProjectLayoutConfiguration configuration : std::vector(rig.store.projectLayouts().get())) {
                if (kind.byWidth) configuration.preset = LayoutPreset::freeform;
                EXPECT_EQ(rig.store.updateProjectLayout(configuration), std::nullopt);
            }
        });
        start();
        if (HasFatalFailure()) return;
        const std::int32_t first = desktop_.startClient(kind.name);
        ASSERT_NE(first, 0);
        for (std::size_t i = 0; i < projects.size(); ++i) {
            switchTo(projects[i]);
            ASSERT_TRUE(desktop_.open(first, window(kind, i, false)));
            ASSERT_TRUE(desktop_.waitUntil(
                [&] { return savedRecords(dataFolder(), "x11." + kind.name).size() == i + 1; }, 30s));
        }
        ASSERT_TRUE(desktop_.waitUntil([&] { return boundInTheirProjects(kind, first); }, 30s));
        desktop_.quit(first);

        for (const Round& round : rounds) {
            SCOPED_TRACE("relaunched from " + round.here.rawValue + (round.restarted ? ", restarted" : ""));
            if (round.restarted) {
                stop();
                start();
                if (HasFatalFailure()) return;
            }
            if (savedActiveProject(dataFolder()) != round.here.rawValue) switchTo(round.here);
            const std::int32_t relaunched = desktop_.startClient(kind.name);
            ASSERT_NE(relaunched, 0);
            for (const std::size_t i : round.order)
                ASSERT_TRUE(desktop_.open(relaunched, window(kind, i, true)));
            EXPECT_TRUE(desktop_.waitUntil([&] { return boundInTheirProjects(kind, relaunched); }, 40s))
                << "a window is not back in its project, or became a new record: "
                << savedRecords(dataFolder(), "x11." + kind.name).size() << " records";
            for (std::size_t i = 0; i < projects.size(); ++i)
                EXPECT_TRUE(desktop_.waitUntil(
                    [&] {
                        const auto element = liveWindow(kind, relaunched, i);
                        return element && minimized(*element) == (projects[i] != round.here);
                    },
                    30s))
                    << "the window of " << projects[i].rawValue << " is shown or put away wrongly";
            EXPECT_EQ(savedActiveProject(dataFolder()), round.here.rawValue) << "the user was switched away";
            desktop_.quit(relaunched);
        }
    }
}

// The same with real applications of one process and several windows (installed by `scripts/bootstrap
// --by-hand`; a case whose application is missing is skipped): a window opened in School, a second one in
// Development, the application quit there (with Ctrl+Q, Thunar with "thunar -q") and started again from
// either project with both windows. Firefox ESR restores its session: its windows open as "Mozilla Firefox"
// one after the other while openbox focuses each, and take their pages' titles a moment later. Mousepad,
// opening each file in a window of its own, is given both files again: its windows carry their titles from
// the start. Thunar, given both folders again, names each window by its folder and gives it a window role
// of its new launch ("Thunar-<seconds>-<random>").
TEST_F(X11ClosedWindowTest, RealApplicationsRelaunchedBringEachWindowBackToItsProject) {
    const auto installed = [](const std::string& program) {
        const char* path = std::getenv("PATH");
        std::stringstream folders(path ? path : "");
        for (std::string folder; std::getline(folders, folder, ':');)
            if (!folder.empty() && ::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0)
                return true;
        return false;
    };
    const std::filesystem::path files = temporary_.path() / "files";
    std::filesystem::create_directories(files);
    for (const char* name : {"alpha", "beta"}) {
        std::ofstream(files / (std::string(name) + ".html"))
            << "<html><head><title>Page " << name << "</title></head><body>" << name << "</body></html>\n";
        std::ofstream(files / (std::string(name) + ".txt")) << name << '\n';
    }
    const std::string alphaPage = "file://" + (files / "alpha.html").string();
    const std::string betaPage = "file://" + (files / "beta.html").string();
    const std::string alphaText = (files / "alpha.txt").string();
    const std::string betaText = (files / "beta.txt").string();
    const std::string alphaFolder = (files / "Alpha").string();
    const std::string betaFolder = (files / "Beta").string();
    std::filesystem::create_directories(alphaFolder);
    std::filesystem::create_directories(betaFolder);
    // Session restore on; first-run pages, questions and network chatter off.
    const std::string firefoxSettings = R"(user_pref("browser.startup.page", 3);
user_pref("browser.sessionstore.interval", 1000);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.aboutwelcome.enabled", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("browser.warnOnQuit", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("app.update.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("browser.safebrowsing.update.enabled", false);
)";

    struct Case {
        std::string program;
        ProjectID relaunchedFrom;
        std::vector<std::string> alphaArguments, betaArguments, relaunchArguments;
        std::string alphaTitle, betaTitle;
    };
    const auto firefox = [&](const ProjectID& relaunchedFrom) {
        const std::string name = " \u2014 Mozilla Firefox";
        return Case{"firefox-esr",       relaunchedFrom,    {alphaPage}, {"--new-window", betaPage}, {},
                    "Page alpha" + name, "Page beta" + name};
    };
    const auto mousepad = [&](const ProjectID& relaunchedFrom, std::vector<std::string> relaunchArguments) {
        return Case{"mousepad",
                    relaunchedFrom,
                    {alphaText},
                    {betaText},
                    std::move(relaunchArguments),
                    alphaText + " - Mousepad",
                    betaText + " - Mousepad"};
    };
    const auto thunar = [&](const ProjectID& relaunchedFrom, std::vector<std::string> relaunchArguments) {
        return Case{
            "thunar",         relaunchedFrom, {alphaFolder}, {betaFolder}, std::move(relaunchArguments),
            "Alpha - Thunar", "Beta - Thunar"};
    };
    const std::vector<Case> cases{firefox(development),
                                  firefox(school),
                                  firefox(development),
                                  mousepad(development, {alphaText, betaText}),
                                  mousepad(school, {betaText, alphaText}),
                                  thunar(development, {alphaFolder, betaFolder}),
                                  thunar(school, {betaFolder, alphaFolder})};
    std::set<std::string> missing;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        if (!installed(c.program)) {
            missing.insert(c.program);
            continue;
        }
        const ProjectID& here = c.relaunchedFrom;
        SCOPED_TRACE(c.program + " relaunched from " + here.rawValue);
        // Each case with a new workspace, a new home for the application and the program started afresh. The
        // application's second start hands its window to the first process over the session bus. The
        // application's second start hands its window to the first process over the session bus.
        stop();
        std::filesystem::remove_all(dataFolder());
        saveFreshWorkspace();
        start();
        if (HasFatalFailure()) return;
        const std::filesystem::path home = temporary_.path() / ("home-" + std::to_string(index));
        std::filesystem::create_directories(home / "firefox");
        std::filesystem::create_directories(home / ".config" / "glib-2.0" / "settings");
        std::ofstream(home / "firefox" / "user.js") << firefoxSettings;
        std::ofstream(home / ".config" / "glib-2.0" / "settings" / "keyfile")
            << "[org/xfce/mousepad/preferences/window]\nopening-mode='window'\n";
        const auto startApplication = [&](std::vector<std::string> arguments) {
            if (c.program == "firefox-esr")
                arguments.insert(arguments.begin(), {"-profile", (home / "firefox").string()});
            return desktop_.startProgram(
                c.program, arguments,
                {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                 "GSETTINGS_BACKEND=keyfile", "MOZ_CRASHREPORTER_DISABLE=1",
                 "DBUS_SESSION_BUS_ADDRESS=" + bus_.address()});
        };
        // Every saved record is bound to a window of this process: the count, 0 when one is not.
        const auto recordsBoundTo = [&](std::int32_t pid) {
            const auto json = savedWorkspace(dataFolder());
            std::size_t count = 0;
            if (json.is_discarded() || !json.contains("windows")) return count;
            for (const auto& window : json["windows"])
                if (window.contains("windowServerIdentity") &&
                    window["windowServerIdentity"].value("processIdentifier", 0) == pid)
                    ++count;
            return count == json["windows"].size() ? count : 0;
        };

        // The first run.
        switchTo(school);
        const std::int32_t first = startApplication(c.alphaArguments);
        ASSERT_NE(first, 0);
        ASSERT_TRUE(waitSavedIn(c.alphaTitle, school, 60s));
        switchTo(development);
        ASSERT_NE(startApplication(c.betaArguments), 0);
        ASSERT_TRUE(waitSavedIn(c.betaTitle, development, 60s));
        ASSERT_TRUE(
            desktop_.waitUntil([&] { return desktop_.windowTitled(first, c.betaTitle).has_value(); }, 30s))
            << "the second window is not the first process's";
        desktop_.settle();
        // Thunar quits as its users have it quit, with "thunar -q".
        if (c.program == "thunar")
            ASSERT_NE(startApplication({"-q"}), 0);
        else
            ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+q"}));
        ASSERT_TRUE(desktop_.process(first)->waitForExit(30s)) << c.program << " did not quit";

        const ProjectID& there = here == school ? development : school;
        const std::string& hereTitle = here == school ? c.alphaTitle : c.betaTitle;
        const std::string& thereTitle = here == school ? c.betaTitle : c.alphaTitle;
        if (here != development) switchTo(here);
        const std::int32_t relaunched = startApplication(c.relaunchArguments);
        ASSERT_NE(relaunched, 0);
        EXPECT_TRUE(desktop_.waitUntil(
            [&] {
                return desktop_.windowTitled(relaunched, c.alphaTitle) &&
                       desktop_.windowTitled(relaunched, c.betaTitle);
            },
            60s))
            << c.program << " did not open its two windows again";
        EXPECT_TRUE(waitHidden(relaunched, thereTitle, true)) << thereTitle << " is not put away";
        EXPECT_TRUE(waitHidden(relaunched, hereTitle, false)) << hereTitle << " is not shown";
        EXPECT_TRUE(desktop_.waitUntil([&] { return recordsBoundTo(relaunched) == 2; }, 30s))
            << "the saved records are not bound to the relaunched windows, or a window became a new record";
        desktop_.settle();
        EXPECT_EQ(savedActiveProject(dataFolder()), here.rawValue) << "the user was switched away";
        // A title that changed is saved within ten seconds.
        waitSavedIn(hereTitle, here);
        waitSavedIn(thereTitle, there);
        switchTo(there);
        EXPECT_TRUE(waitHidden(relaunched, thereTitle, false));
        EXPECT_TRUE(waitHidden(relaunched, hereTitle, true));
        EXPECT_EQ(::kill(relaunched, SIGTERM), 0);
        EXPECT_TRUE(desktop_.process(relaunched)->waitForExit(30s));
    }
    if (!missing.empty())
        GTEST_SKIP() << ::testing::PrintToString(missing)
                     << " not installed (scripts/bootstrap --by-hand installs them)";
}

}  // namespace
}  // namespace quorvane::x11test
