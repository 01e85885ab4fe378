#include <gtest/gtest.h>

#include <array>

#include <optional>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "persistence/RecoveryDiagnostics.h"
#include "platform/AccessibilityNames.h"
#include "recovery/ApplicationRecoveryController.h"

// A browser relaunched with its session on the simulated desktop under X11 focus: one process whose every
// window carries the role "browser", opens under the application's generic title and gets its page's
// title a moment later, while the window manager focuses each new window.
namespace quorvane::testing {
namespace browser_relaunch {

const ProjectID school{"school"};
const ProjectID development{"development"};

class AppRuntimeBrowserRelaunchTest : public AppRuntimeSim {
protected:
    AppRuntimeBrowserRelaunchTest() { desktop.setFocusMode(SimFocusMode::x11); }

    void SetUp() override {
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        runtime->projectStore().setAutomaticRoutingEnabled(true);
        settle();
    }

    std::optional<ProjectID> projectOf(std::int32_t pid, const AccessibilityElement& window) const {
        return runtime->projectStore().projectID(WindowIdentifier{pid, window.hash()});
    }
    bool minimized(const AccessibilityElement& window) {
        const AttributeRead read = desktop.accessibility().copyAttribute(window, ax::attribute::minimized);
        return read.get<bool>() != nullptr && *read.get<bool>();
    }
    std::size_t recordCount() const {
        std::size_t count = 0;
        for (const auto& [id, record] : runtime->projectStore().recordsByID().get())
            count += record.fingerprint.bundleIdentifier == *browser.identifier;
        return count;
    }
    // A new window as the window manager maps it: generic title, then focused.
    AccessibilityElement openWindow(SimApplicationBuilder& app, const Rect& frame) {
        app.addWindow(
            {.title = std::string(genericTitle), .identifier = std::string("browser"), .frame = frame});
        const AccessibilityElement window = app.windows().back();
        desktop.focusWindow(window);
        return window;
    }

    // Each time `window` goes (and the window manager focuses `shell`), the browser shows it again and
    // focuses it 150 ms later, `showings` times at most. Returns how often it did.
    int showAgainEachTimeItGoes(const AccessibilityElement& window, const AccessibilityElement& shell,
                                int showings) {
        int shown = 0;
        for (; shown < showings; ++shown) {
            for (int step = 0; step < 300 && !minimized(window); ++step) advance(10ms);
            if (!minimized(window)) break;
            desktop.focusWindow(shell);
            advance(150ms);
            desktop.setMinimized(window, false);
            desktop.focusWindow(window);
            advance(10ms);
        }
        advance(12s);
        return shown;
    }

    // After that: the user still in Development, each page in its project and no new record; "Page alpha"
    // put away again each time, unless the browser showed it again three times, when it is left shown and
    // Diagnostics says why.
    void expectInsistenceHandled(std::int32_t pid, const AccessibilityElement& alpha,
                                 const AccessibilityElement& beta, bool endsPutAway, int shown,
                                 int showings) {
        EXPECT_EQ(shown, endsPutAway ? showings : 3) << "the window was put away too seldom or too often";
        EXPECT_EQ(runtime->projectStore().activeProjectID().get(), development)
            << "the user was switched away";
        EXPECT_EQ(projectOf(pid, alpha), school);
        EXPECT_EQ(projectOf(pid, beta), development);
        EXPECT_EQ(minimized(alpha), endsPutAway);
        EXPECT_FALSE(minimized(beta));
        EXPECT_EQ(recordCount(), 2u) << "a window became a new record";
        const auto& failures = runtime->collaborators().mutations.recoveryDiagnostics().failures().get();
        const auto record = runtime->projectStore().recordID(WindowIdentifier{pid, alpha.hash()});
        ASSERT_TRUE(record.has_value());
        const auto failure = failures.find(*record);
        const bool said =
            failure != failures.end() && failure->second.reasons.contains(RecoveryFailureKind::visibility) &&
            failure->second.reasons.at(RecoveryFailureKind::visibility) ==
                "The application showed this inactive window again each time it was minimized; it "
                "is left shown after 3 tries.";
        EXPECT_EQ(said, !endsPutAway);
    }

    // The user's terminal with its one window, that the window manager focuses when a browser window goes.
    SimApplicationBuilder openTerminal(const std::string& identifier) {
        auto terminal = desktop.addApplication({.identifier = identifier, .name = "Terminal"});
        terminal.addWindow({.title = std::string("me@host: ~"), .frame = Rect(200, 200, 700, 500)});
        return terminal;
    }

    // The browser with "Page beta" in Development beside the user's terminal, and "Page alpha" in School,
    // the user in School. `n` tells the applications apart from those of an earlier round.
    struct BothProjects {
        SimApplicationBuilder terminal;
        SimApplicationBuilder running;
        AccessibilityElement shell;
        AccessibilityElement alpha;
        AccessibilityElement beta;
    };
    BothProjects openInBothProjects(int n) {
        browser.identifier = "org.example.browser.switched" + std::to_string(n);
        switchTo(development);
        auto terminal = openTerminal("org.example.shell" + std::to_string(n));
        const AccessibilityElement shell = terminal.windows().back();
        auto running = desktop.addApplication(browser);
        const AccessibilityElement beta = openWindow(running, betaFrame);
        desktop.setTitle(beta, "Page beta");
        advance(2s);
        switchTo(school);
        const AccessibilityElement alpha = openWindow(running, alphaFrame);
        desktop.setTitle(alpha, "Page alpha");
        advance(2s);
        EXPECT_EQ(projectOf(running.pid(), alpha), school);
        EXPECT_EQ(projectOf(running.pid(), beta), development);
        return {std::move(terminal), std::move(running), shell, alpha, beta};
    }

    // The first run: "Page alpha" opened in School, "Page beta" in Development, each under the generic title
    // first; the browser quits in Development.
    void runAndQuit() {
        switchTo(school);
        auto first = desktop.addApplication(browser);
        const AccessibilityElement alpha = openWindow(first, alphaFrame);
        advance(1s);
        desktop.setTitle(alpha, "Page alpha");
        advance(1s);
        switchTo(development);
        const AccessibilityElement beta = openWindow(first, betaFrame);
        advance(1s);
        desktop.setTitle(beta, "Page beta");
        advance(2s);
        ASSERT_EQ(projectOf(first.pid(), alpha), school);
        ASSERT_EQ(projectOf(first.pid(), beta), development);
        desktop.terminateApplication(first.pid());
        advance(2s);
        ASSERT_EQ(recordCount(), 2u);
    }

    // The relaunched browser's "Page alpha" window back in School and put away, "Page beta" in Development
    // and shown, the user still in Development and no new record; then the browser quits.
    void expectEachInItsProjectAndQuit(std::int32_t pid, const AccessibilityElement& alpha,
                                       const AccessibilityElement& beta) {
        EXPECT_EQ(runtime->projectStore().activeProjectID().get(), development)
            << "the user was switched away";
        EXPECT_EQ(projectOf(pid, alpha), school);
        EXPECT_EQ(projectOf(pid, beta), development);
        EXPECT_TRUE(minimized(alpha));
        EXPECT_FALSE(minimized(beta));
        EXPECT_EQ(recordCount(), 2u) << "a window became a new record";
        desktop.terminateApplication(pid);
        advance(2s);
    }

    static constexpr const char* genericTitle = "Browser";
    static inline const Rect alphaFrame{60, 60, 900, 700};
    static inline const Rect betaFrame{90, 90, 900, 700};
    SimApplication browser{.identifier = std::string("org.example.browser"), .name = "Browser"};
};

// The first run opens "Page alpha" in School and "Page beta" in Development, each under the generic title
// first; the browser quits in Development and starts again there, its windows back under the generic
// title in either order and their pages' titles late. Each window returns to its own project, the user
// stays in Development, and no window becomes a new record.
TEST_F(AppRuntimeBrowserRelaunchTest, EachWindowReturnsToItsOwnProjectAndTheUserStays) {
    struct Case {
        const char* name;
        bool alphaFirst;
        Duration titlesAfter;
    };
    int n = 0;
    for (const Case& c :
         {Case{"alpha first, titles after 1 s", true, 1s}, Case{"beta first, titles after 1 s", false, 1s},
          Case{"beta first, titles after 6 s", false, 6s},
          Case{"alpha first, titles after 500 ms", true, 500ms}}) {
        SCOPED_TRACE(c.name);
        browser.identifier = "org.example.browser" + std::to_string(++n);
        ASSERT_NO_FATAL_FAILURE(runAndQuit());

        auto relaunched = desktop.addApplication(browser);
        AccessibilityElement alphaAgain{};
        AccessibilityElement betaAgain{};
        if (c.alphaFirst) {
            alphaAgain = openWindow(relaunched, alphaFrame);
            advance(200ms);
            betaAgain = openWindow(relaunched, betaFrame);
        } else {
            betaAgain = openWindow(relaunched, betaFrame);
            advance(200ms);
            alphaAgain = openWindow(relaunched, alphaFrame);
        }
        advance(c.titlesAfter);
        desktop.setTitle(alphaAgain, "Page alpha");
        desktop.setTitle(betaAgain, "Page beta");
        advance(12s);

        expectEachInItsProjectAndQuit(relaunched.pid(), alphaAgain, betaAgain);
    }
}

// The browser starts again in Development and restores the School window first, alone for a while; the
// window manager focuses it, and the window system is slow to minimise it (a busy machine): while it is
// still shown and focused, its record is decided for School. Its focus does not take the user to School.
TEST_F(AppRuntimeBrowserRelaunchTest, TheFocusOfAWindowBeingRecoveredSwitchesNoProject) {
    for (const int titleAfter : {0, 300}) {
        SCOPED_TRACE("title after " + std::to_string(titleAfter) + " ms");
        browser.identifier = "org.example.browser.alone" + std::to_string(titleAfter);
        ASSERT_NO_FATAL_FAILURE(runAndQuit());

        auto relaunched = desktop.addApplication(browser);
        desktop.slowCalls({.kind = SimCallKind::setAttribute,
                           .name = std::string(ax::attribute::minimized),
                           .pid = relaunched.pid()},
                          800ms, sleeper);
        const AccessibilityElement alphaAgain = openWindow(relaunched, alphaFrame);
        advance(std::chrono::milliseconds(titleAfter));
        desktop.setTitle(alphaAgain, "Page alpha");
        advance(2s);
        ASSERT_TRUE(sleeper.waitUntilQuiet());
        desktop.clearScripts();
        const AccessibilityElement betaAgain = openWindow(relaunched, betaFrame);
        advance(200ms);
        desktop.setTitle(betaAgain, "Page beta");
        advance(12s);

        expectEachInItsProjectAndQuit(relaunched.pid(), alphaAgain, betaAgain);
    }
}

// How often the browser shows the School window again, and whether it ends put away.
struct ShowAgainCase {
    const char* name;
    int showings;
    bool endsPutAway;
};
constexpr std::array kShowAgainCases{ShowAgainCase{"shown again once", 1, true},
                                     ShowAgainCase{"shown again every time", 8, false}};

// The browser starts again in Development beside the user's terminal and shows its windows under the
// generic title, titled half a second later. Each time the program puts the School window away (and the
// window manager focuses the terminal), the browser shows it again and focuses it 150 ms later, as a
// browser restoring its session shows its last-used window: once, or every time. The
// user stays in Development; the window goes away again, until the browser has shown it again three times:
// then it is left shown, and Diagnostics says why.
TEST_F(AppRuntimeBrowserRelaunchTest, AWindowTheApplicationShowsAgainSwitchesNoProjectAndGoesAgain) {
    int n = 0;
    for (const ShowAgainCase& c : kShowAgainCases) {
        SCOPED_TRACE(c.name);
        browser.identifier = "org.example.browser.again" + std::to_string(++n);
        ASSERT_NO_FATAL_FAILURE(runAndQuit());

        auto terminal = openTerminal("org.example.terminal" + std::to_string(n));
        const AccessibilityElement shell = terminal.windows().back();
        auto relaunched = desktop.addApplication(browser);
        const AccessibilityElement alphaAgain = openWindow(relaunched, alphaFrame);
        const AccessibilityElement betaAgain = openWindow(relaunched, betaFrame);
        advance(500ms);
        desktop.setTitle(alphaAgain, "Page alpha");
        desktop.setTitle(betaAgain, "Page beta");
        const int shown = showAgainEachTimeItGoes(alphaAgain, shell, c.showings);
        expectInsistenceHandled(relaunched.pid(), alphaAgain, betaAgain, c.endsPutAway, shown, c.showings);
        desktop.terminateApplication(terminal.pid());
        desktop.terminateApplication(relaunched.pid());
        advance(2s);
    }
}

// The browser runs with "Page alpha" in School and "Page beta" in Development, beside the user's terminal in
// Development. The user switches from School to Development; each time the School window goes (and the window
// manager focuses the terminal), the browser shows it again and focuses it 150 ms later: once, or every
// time. The user stays in Development; the window goes away again, until the browser has shown it again
// three times: then it is left shown, and Diagnostics says why, as after a relaunch.
TEST_F(AppRuntimeBrowserRelaunchTest, AWindowASwitchPutAwayThatTheApplicationShowsAgainGoesAgain) {
    int n = 0;
    for (const ShowAgainCase& c : kShowAgainCases) {
        SCOPED_TRACE(c.name);
        auto opened = openInBothProjects(++n);
        if (HasFatalFailure()) return;
        auto& [terminal, running, shell, alpha, beta] = opened;

        runtime->switchProject(development);
        const int shown = showAgainEachTimeItGoes(alpha, shell, c.showings);
        expectInsistenceHandled(running.pid(), alpha, beta, c.endsPutAway, shown, c.showings);

        // Back in School, the window is the user's to show.
        switchTo(school);
        EXPECT_FALSE(minimized(alpha));
        desktop.terminateApplication(terminal.pid());
        desktop.terminateApplication(running.pid());
        advance(2s);
    }
}

// The user switches from School to Development, and two seconds later brings School's browser window back
// from the taskbar: that is the user's choice, and takes them to School, as it does at any other time.
TEST_F(AppRuntimeBrowserRelaunchTest, AWindowTheUserBringsBackSoonAfterASwitchTakesThemToItsProject) {
    auto opened = openInBothProjects(1);
    if (HasFatalFailure()) return;
    auto& [terminal, running, shell, alpha, beta] = opened;
    runtime->switchProject(development);
    for (int step = 0; step < 300 && !minimized(alpha); ++step) advance(10ms);
    ASSERT_TRUE(minimized(alpha));
    desktop.focusWindow(shell);
    advance(2s);
    desktop.setMinimized(alpha, false);
    desktop.focusWindow(alpha);
    advance(5s);

    EXPECT_EQ(runtime->projectStore().activeProjectID().get(), school);
    EXPECT_FALSE(minimized(alpha));
    EXPECT_EQ(projectOf(running.pid(), alpha), school);
    desktop.terminateApplication(terminal.pid());
    desktop.terminateApplication(running.pid());
    advance(2s);
}

}  // namespace browser_relaunch
}  // namespace quorvane::testing
