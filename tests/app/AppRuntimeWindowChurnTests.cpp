#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "layout/ProjectLayoutController.h"
#include "persistence/RecoveryDiagnostics.h"
#include "platform/AccessibilityNames.h"
#include "platform/ForeignTextBounds.h"
#include "recovery/ApplicationRecoveryController.h"
#include "recovery/RecoveryStatusModel.h"
#include "tracking/WindowDiscoveryController.h"

// Windows that come and go under the whole application on the simulated desktop: a window's identity ends
// with the window, and nothing kept per window outlives it.
namespace quorvane::testing {
namespace {

const ProjectID school{"school"};
const ProjectID development{"development"};

class AppRuntimeWindowChurnTest : public AppRuntimeSim {
protected:
    void SetUp() override {
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        runtime->projectStore().setAutomaticRoutingEnabled(true);
        settle();
    }

    static WindowIdentifier idOf(std::int32_t pid, const AccessibilityElement& window) {
        return {pid, window.hash()};
    }
    std::optional<ProjectID> projectOf(std::int32_t pid, const AccessibilityElement& window) const {
        return runtime->projectStore().projectID(idOf(pid, window));
    }
    bool minimized(const AccessibilityElement& window) {
        const AttributeRead read = desktop.accessibility().copyAttribute(window, ax::attribute::minimized);
        return read.get<bool>() != nullptr && *read.get<bool>();
    }
    // The records whose fingerprint carries this title.
    std::vector<PersistedWindowRecord> recordsTitled(const std::string& title) const {
        std::vector<PersistedWindowRecord> records;
        for (const auto& [id, record] : runtime->projectStore().recordsByID().get())
            if (record.fingerprint.normalizedTitle == title) records.push_back(record);
        return records;
    }
    std::vector<PersistedWindowRecord> recordsOf(const std::string& bundle) const {
        std::vector<PersistedWindowRecord> records;
        for (const auto& [id, record] : runtime->projectStore().recordsByID().get())
            if (record.fingerprint.bundleIdentifier == bundle) records.push_back(record);
        return records;
    }
    bool logged(LogLevel level, const std::string& message) const {
        const auto entries = logs->entries();
        return std::any_of(entries.begin(), entries.end(), [&](const LogEntry& entry) {
            return entry.level == level && entry.message == message;
        });
    }

    // A browser gives every main window the window role "browser" and opens it under a generic title
    // before the page's title arrives.
    static SimWindow browserWindow(const std::string& title, Rect frame) {
        return {.title = title, .identifier = std::string("browser"), .frame = frame};
    }
    static inline const Rect alphaFrame{60, 60, 900, 700};
    static inline const Rect betaFrame{90, 90, 900, 700};

    // A first run of the browser: "Page alpha" opened in School, "Page beta" in Development; then it quits
    // with both open, School active.
    void runBrowserOnce(const SimApplication& browser) {
        switchTo(school);
        auto first = desktop.addApplication(browser);
        first.addWindow(browserWindow("Page alpha", alphaFrame));
        advance(1s);
        switchTo(development);
        first.addWindow(browserWindow("Page beta", betaFrame));
        advance(1s);
        switchTo(school);
        desktop.terminateApplication(first.pid());
        advance(1s);
        ASSERT_EQ(recordsOf(*browser.identifier).size(), 2u);
    }
    // The relaunched browser's windows back in their projects through the records of the first run.
    void expectBackInTheirProjects(const SimApplicationBuilder& browser, const std::string& bundle) {
        EXPECT_EQ(projectOf(browser.pid(), browser.window(0)), school);
        EXPECT_EQ(projectOf(browser.pid(), browser.window(1)), development);
        EXPECT_FALSE(minimized(browser.window(0)));
        EXPECT_TRUE(minimized(browser.window(1)));
        EXPECT_EQ(recordsOf(bundle).size(), 2u) << "a window became a new record";
    }
};

// The server hands a closed window's number to a later window, of the same process (which recycled it) or
// of another one: the later window is a new one, routed to the project active when it appears and bound to
// a record of its own.
TEST_F(AppRuntimeWindowChurnTest, AWindowWithAClosedWindowsNumberIsANewWindow) {
    constexpr std::uint32_t number = 4242;
    struct Case {
        const char* name;
        bool sameProcess;
    };
    for (const Case& c : {Case{"same process", true}, Case{"another process", false}}) {
        SCOPED_TRACE(c.name);
        switchTo(school);
        auto first =
            desktop.addApplication({.identifier = std::string("com.example.editor"), .name = "Editor"});
        first.addWindow({.title = "closing", .windowNumber = number});
        advance(1s);
        ASSERT_EQ(projectOf(first.pid(), first.window(0)), school);
        desktop.destroyWindow(first.window(0));
        advance(1s);
        switchTo(development);

        std::int32_t pid = first.pid();
        AccessibilityElement reused;
        if (c.sameProcess) {
            reused = desktop.addWindow(pid, {.title = "reusing", .windowNumber = number});
        } else {
            desktop.terminateApplication(first.pid());
            advance(1s);
            auto second =
                desktop.addApplication({.identifier = std::string("com.example.editor"), .name = "Editor"});
            second.addWindow({.title = "reusing", .windowNumber = number});
            pid = second.pid();
            reused = second.window(0);
        }
        advance(1s);
        EXPECT_EQ(projectOf(pid, reused), development);
        const auto bound = runtime->projectStore().recordID(idOf(pid, reused));
        ASSERT_TRUE(bound.has_value());
        // While its process runs the closed window's record stays, offered to no window; once the process
        // has ended it is gone.
        const auto closed = recordsTitled("closing");
        ASSERT_EQ(closed.size(), c.sameProcess ? 1u : 0u);
        if (c.sameProcess) {
            EXPECT_NE(closed.front().id, *bound) << "bound to the closed window's record";
            EXPECT_EQ(closed.front().membership, WindowMembership::project(school));
        }

        // A switch away hides it; a switch back shows it.
        switchTo(school);
        EXPECT_TRUE(minimized(reused));
        switchTo(development);
        EXPECT_FALSE(minimized(reused));
        desktop.destroyWindow(reused);
        desktop.terminateApplication(pid);
        advance(2s);
        EXPECT_TRUE(recordsTitled("closing").empty());
    }
}

// Terminals run one process per window: closing one ends its process. The next terminal, with the same
// title or a close one, is a new window of the project active when it opens, at once; nothing is kept of the
// closed one.
TEST_F(AppRuntimeWindowChurnTest, AClosedTerminalClaimsNoLaterTerminal) {
    struct Case {
        const char* name;
        const char* closedTitle;
        const char* nextTitle;
    };
    for (const Case& c :
         {Case{"same title", "me@host: ~", "me@host: ~"}, Case{"close title", "e2e-first", "e2e-next1"}}) {
        SCOPED_TRACE(c.name);
        switchTo(school);
        auto closing =
            desktop.addApplication({.identifier = std::string("com.example.terminal"), .name = "Terminal"});
        closing.addWindow({.title = c.closedTitle, .frame = Rect(100, 100, 600, 400)});
        advance(1s);
        ASSERT_EQ(projectOf(closing.pid(), closing.window(0)), school);
        desktop.terminateApplication(closing.pid());
        advance(2s);
        EXPECT_TRUE(recordsTitled(c.closedTitle).empty()) << "the closed terminal's record is kept";
        switchTo(development);

        auto next =
            desktop.addApplication({.identifier = std::string("com.example.terminal"), .name = "Terminal"});
        next.addWindow({.title = c.nextTitle, .frame = Rect(200, 150, 600, 400)});
        advance(2s);
        EXPECT_EQ(projectOf(next.pid(), next.window(0)), development);
        EXPECT_FALSE(minimized(next.window(0)));
        switchTo(school);
        EXPECT_TRUE(minimized(next.window(0)));
        switchTo(development);
        EXPECT_FALSE(minimized(next.window(0)));
        desktop.terminateApplication(next.pid());
        advance(2s);
    }
    EXPECT_TRUE(runtime->projectStore().recordsByID().get().empty());
}

// An application that ends with several windows open (it quit or crashed) keeps them for its relaunch: the
// relaunched windows return to their project, hidden while another one is active. A window the relaunch
// opens that no saved window matches yet is held back for them, but goes away with the project it opened
// in when the user switches.
TEST_F(AppRuntimeWindowChurnTest, AnApplicationThatEndsWithItsWindowsOpenGetsThemBackOnRelaunch) {
    switchTo(school);
    const SimApplication editor{.identifier = std::string("com.example.editor"), .name = "Editor"};
    auto first = desktop.addApplication(editor);
    for (int i = 0; i < 3; ++i)
        first.addWindow(
            {.title = "Document " + std::to_string(i), .frame = Rect(100 + 40 * i, 100, 600, 400)});
    advance(1s);
    desktop.terminateApplication(first.pid());
    advance(1s);
    ASSERT_EQ(runtime->projectStore().recordsByID().get().size(), 3u);
    switchTo(development);

    // Two of its documents come back, and a new window the third document's record might still claim.
    auto second = desktop.addApplication(editor);
    second.addWindow({.title = "Untitled", .frame = Rect(300, 300, 600, 400)});
    for (int i = 0; i < 2; ++i)
        second.addWindow(
            {.title = "Document " + std::to_string(i), .frame = Rect(100 + 40 * i, 100, 600, 400)});
    advance(3s);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(projectOf(second.pid(), second.window(i)), school) << i;
        EXPECT_TRUE(minimized(second.window(i))) << i;
    }
    EXPECT_EQ(projectOf(second.pid(), second.window(0)), std::nullopt);
    EXPECT_FALSE(minimized(second.window(0)));

    EXPECT_EQ(recordsTitled("document 2").size(), 1u);

    switchTo(school);
    EXPECT_EQ(projectOf(second.pid(), second.window(0)), development);
    EXPECT_TRUE(minimized(second.window(0)));
    for (int i = 1; i <= 2; ++i) EXPECT_FALSE(minimized(second.window(i))) << i;
}

// An application that quits closes its windows; on a loaded machine its end is seen seconds after the
// windows went (the window list is read again only then). The windows that went with the quit keep their
// records for the relaunch, which brings each back to its project; a window the user closed well before the
// quit is forgotten.
TEST_F(AppRuntimeWindowChurnTest, WindowsThatWentWithAQuitSeenLateGetTheirRecordsBackOnRelaunch) {
    const std::vector<ProjectID> homes{school, development, school};
    const auto document = [](std::size_t i) {
        return SimWindow{.title = "Document " + std::to_string(i),
                         .frame = Rect(100 + 40 * static_cast<double>(i), 100, 600, 400)};
    };
    struct Case {
        const char* name;
        std::vector<std::size_t> closedEarlier;  // closed by the user 30 s before the quit
        std::vector<std::size_t> closedAtQuit;   // closed by the quit; the others are open when it ends
    };
    int round = 0;
    for (const Case& c : {Case{"all closed, end seen 2.5 s later", {}, {0, 1, 2}},
                          Case{"one closed, end seen 2.5 s later with two open", {}, {0}},
                          Case{"one closed by the user before", {2}, {0, 1}}}) {
        SCOPED_TRACE(c.name);
        const SimApplication editor{.identifier = "com.example.editor" + std::to_string(++round),
                                    .name = "Editor"};
        auto first = desktop.addApplication(editor);
        for (std::size_t i = 0; i < 3; ++i) {
            switchTo(homes[i]);
            first.addWindow(document(i));
            advance(1s);
            ASSERT_EQ(projectOf(first.pid(), first.window(i)), homes[i]);
        }
        for (const std::size_t i : c.closedEarlier) desktop.destroyWindow(first.window(i));
        advance(30s);
        for (const std::size_t i : c.closedAtQuit) desktop.destroyWindow(first.window(i));
        advance(2500ms);
        desktop.terminateApplication(first.pid());
        advance(2s);
        const std::size_t kept = 3 - c.closedEarlier.size();
        EXPECT_EQ(recordsOf(*editor.identifier).size(), kept);

        switchTo(development);
        auto second = desktop.addApplication(editor);
        std::vector<std::size_t> reopened;
        for (std::size_t i = 0; i < 3; ++i) {
            if (std::ranges::find(c.closedEarlier, i) != c.closedEarlier.end()) continue;
            second.addWindow(document(i));
            reopened.push_back(i);
        }
        advance(5s);
        for (std::size_t n = 0; n < reopened.size(); ++n) {
            const ProjectID& home = homes[reopened[n]];
            EXPECT_EQ(projectOf(second.pid(), second.window(n)), home) << reopened[n];
            EXPECT_EQ(minimized(second.window(n)), home != development) << reopened[n];
        }
        EXPECT_EQ(recordsOf(*editor.identifier).size(), kept) << "a relaunched window became a new record";
        desktop.terminateApplication(second.pid());
        advance(2s);
    }
}

// Short-lived windows with titles and names longer than a log line may carry, routed, focused, moved,
// minimised and switched away from, closed one by one or with their application: once they are gone nothing
// is kept for them, and no log line carries their text in full.
TEST_F(AppRuntimeWindowChurnTest, NothingIsKeptForWindowsThatAreGone) {
    const std::string huge(1100, 'x');
    std::vector<SimApplicationBuilder> applications;
    for (int a = 0; a < 3; ++a) {
        auto application = desktop.addApplication(
            {.identifier = "com.example.churn" + std::to_string(a), .name = huge + std::to_string(a)});
        for (int w = 0; w < 4; ++w)
            application.addWindow(
                {.title = huge + std::to_string(w), .frame = Rect(100 + 40 * w, 100 + 30 * a, 600, 400)});
        applications.push_back(application);
    }
    advance(1s);
    desktop.focusWindow(applications[0].window(1));
    desktop.moveWindow(applications[1].window(2), {300, 200});
    desktop.setMinimized(applications[2].window(3), true);
    advance(1s);
    switchTo(development);
    switchTo(school);
    ASSERT_EQ(runtime->discovery().registry().get().windowsByID.size(), 12u);
    ASSERT_EQ(runtime->projectStore().recordIDByWindowID().get().size(), 12u);
    // Two applications close their windows one by one; the third ends with its windows open.
    for (int a = 0; a < 2; ++a)
        for (const AccessibilityElement& window : applications[static_cast<std::size_t>(a)].windows())
            desktop.destroyWindow(window);
    desktop.terminateApplication(applications[2].pid());
    advance(5s);
    for (int a = 0; a < 2; ++a) desktop.terminateApplication(applications[static_cast<std::size_t>(a)].pid());
    advance(5s);

    EXPECT_TRUE(runtime->discovery().registry().get().windowsByID.empty());
    EXPECT_TRUE(runtime->discovery().managedWindows().get().empty());
    EXPECT_TRUE(runtime->discovery().destroyedDuringScan().get().empty());
    EXPECT_TRUE(runtime->discovery().issuesByProcess().get().empty());
    EXPECT_TRUE(runtime->discovery().knownProcessIdentifiers().get().empty());
    const ProjectStore& store = runtime->projectStore();
    EXPECT_TRUE(store.knownWindowIDs().get().empty());
    // Only the windows that went with their application are remembered, for its relaunch.
    EXPECT_EQ(store.recordsByID().get().size(), 4u);
    EXPECT_TRUE(store.recordIDByWindowID().get().empty());
    EXPECT_TRUE(store.windowIDByRecordID().get().empty());
    EXPECT_TRUE(store.bindingLifetimes().get().empty());
    EXPECT_TRUE(store.suspendedBindings().get().empty());
    EXPECT_TRUE(store.fingerprintsByWindowID().get().empty());
    EXPECT_TRUE(store.windowServerIdentitiesByWindowID().get().empty());
    EXPECT_TRUE(store.framesByWindowID().get().empty());
    EXPECT_TRUE(store.expectedFrameWrites().get().empty());
    EXPECT_TRUE(store.bindingWriteLeases().get().empty());
    EXPECT_TRUE(store.frameWriteGenerations().get().empty());
    EXPECT_TRUE(store.frameTopologyGenerations().get().empty());
    EXPECT_TRUE(store.minimizeRequestsInFlight().get().empty());
    const auto& state = runtime->workspace().state();
    EXPECT_TRUE(state.membershipSnapshot.get().empty());
    EXPECT_TRUE(state.membershipBindings.get().empty());
    EXPECT_TRUE(state.routingDiagnostics.get().empty());
    EXPECT_EQ(state.pendingActivationWindowID.get(), std::nullopt);
    for (const LogEntry& entry : logs->entries())
        EXPECT_LT(entry.message.size(), 1024u) << entry.message.substr(0, 200);
}

// An editor that runs all day opens documents in the project it is switched to and closes its oldest ones.
// The records of its closed documents stay while it runs, but a kept layout pass (in the layout history and
// in each kept switch result) lists only its project's windows: as many entries with 50 closed records as
// with 5, and the records it left out are still counted among its skips.
TEST_F(AppRuntimeWindowChurnTest, KeptLayoutPassesDoNotGrowWithClosedRecords) {
    const std::int32_t editor =
        desktop.addApplication({.identifier = std::string("org.example.editor"), .name = "Editor"}).pid();
    std::deque<AccessibilityElement> documents;
    int opened = 0;
    const auto openDocuments = [&] {
        for (int n = 0; n < 5; ++n, ++opened)
            documents.push_back(desktop.addWindow(
                editor, {.title = "Document " + std::to_string(opened),
                         .frame = Rect(200 + 20 * (opened % 10), 80 + 15 * (opened % 10), 900, 700)}));
        advance(1s);
    };
    // Display recovery, turned on as in the settings, lays out every pass and plans every record.
    const auto enableRecovery = [&]() -> Task<void> {
        const auto settled = runtime->workspace().state().settledDisplaySnapshot.get();
        EXPECT_TRUE(settled);
        if (!settled) co_return;
        EXPECT_EQ(co_await runtime->workspace().setAutomaticDisplayRecoveryEnabled(true, *settled),
                  std::nullopt);
    };
    run(enableRecovery());
    openDocuments();
    switchTo(development);
    openDocuments();
    // A switch to the other project, five documents opened there and the five oldest closed.
    const auto day = [&](int switches) {
        for (int n = 0; n < switches; ++n) {
            switchTo(runtime->projectStore().activeProjectID().get() == school ? development : school);
            openDocuments();
            for (int closed = 0; closed < 5; ++closed) {
                desktop.destroyWindow(documents.front());
                documents.pop_front();
            }
            advance(1s);
        }
    };
    struct Largest {
        std::size_t entries = 0;
        std::size_t exclusions = 0;
    };
    // The most window entries and display-recovery exclusions of one kept pass, and of one kept switch's.
    const auto largest = [&](bool ofSwitches) {
        std::vector<const ProjectLayoutResult*> passes;
        if (ofSwitches) {
            for (const ProjectSwitchResult& result : runtime->workspace().state().results.get())
                if (result.layoutResult) passes.push_back(&*result.layoutResult);
        } else {
            const auto* layouts = dynamic_cast<const ProjectLayoutController*>(
                runtime->workspace().state().layoutController.get().get());
            for (const ProjectLayoutResult& pass : layouts->results().get()) passes.push_back(&pass);
        }
        Largest most;
        for (const ProjectLayoutResult* pass : passes) {
            most.entries = std::max(most.entries, pass->windows.size());
            if (pass->displayPlan)
                most.exclusions = std::max(most.exclusions, pass->displayPlan->exclusions.size());
        }
        return most;
    };
    const auto recordCount = [&] { return recordsOf("org.example.editor").size(); };

    day(1);
    ASSERT_EQ(recordCount(), 15u);
    const Largest fewPasses = largest(false);
    const Largest fewSwitches = largest(true);
    ASSERT_GT(fewPasses.entries, 0u);
    ASSERT_GT(fewSwitches.entries, 0u);
    day(9);
    ASSERT_EQ(recordCount(), 60u) << "the closed documents' records stay while the editor runs";
    for (const auto& [ofSwitches, few] : {std::pair{false, fewPasses}, std::pair{true, fewSwitches}}) {
        const Largest many = largest(ofSwitches);
        EXPECT_EQ(many.entries, few.entries) << (ofSwitches ? "switch results" : "layout history");
        EXPECT_EQ(many.exclusions, few.exclusions) << (ofSwitches ? "switch results" : "layout history");
    }

    // The newest pass names only its project's open documents and counts the records it left out.
    const auto& newest = runtime->workspace().state().layoutController.get()->lastResult().get();
    ASSERT_TRUE(newest);
    const ProjectStore& store = runtime->projectStore();
    std::size_t openWindows = 0;
    for (const auto& [window, record] : store.recordIDByWindowID().get())
        if (store.projectID(window) == newest->plan.projectID) ++openWindows;
    EXPECT_EQ(newest->windows.size(), openWindows);
    for (const ProjectLayoutWindowResult& entry : newest->windows) {
        const auto window = store.windowID(entry.recordID);
        ASSERT_TRUE(window);
        EXPECT_EQ(store.projectID(*window), newest->plan.projectID);
    }
    ASSERT_TRUE(newest->displayPlan);
    EXPECT_EQ(newest->unlistedSkips, store.recordsByID().get().size() - openWindows);
}

// A program may put any length of text into its window titles and application names. What the system
// keeps of them (the windows it manages, their records, the observation log) is cut to bounded lengths at a
// character boundary, and the windows are routed as usual.
TEST_F(AppRuntimeWindowChurnTest, WindowAndApplicationTextsAreKeptToBoundedLengths) {
    std::string title = "X";
    while (title.size() < 60 * 1024) title += "\u00c9";  // two bytes each, so a cut at 1,024 would split one
    const std::string identifier = "com.example." + std::string(60 * 1024, 'a');
    auto application = desktop.addApplication({.identifier = identifier, .name = title});
    application.addWindow({.title = title, .frame = Rect(100, 100, 600, 400)});
    application.addWindow({.title = "Short", .frame = Rect(200, 200, 600, 400)});
    advance(2s);

    const std::string keptTitle = title.substr(0, maximumWindowTextBytes - 1);
    const std::string keptIdentifier = identifier.substr(0, maximumApplicationIdentifierBytes);
    const auto& windows = runtime->discovery().managedWindows().get();
    ASSERT_EQ(windows.size(), 2u);
    for (const WindowDescriptor& window : windows) {
        EXPECT_EQ(window.bundleIdentifier, keptIdentifier);
        EXPECT_EQ(window.applicationName, keptTitle);
        const auto recordID = runtime->projectStore().recordID(window.id);
        ASSERT_TRUE(recordID.has_value()) << "not routed";
        const auto record = runtime->projectStore().record(*recordID);
        EXPECT_EQ(record->membership, WindowMembership::project(school));
        EXPECT_EQ(record->fingerprint.bundleIdentifier, keptIdentifier);
    }
    EXPECT_TRUE(std::ranges::any_of(windows, [&](const auto& window) { return window.title == keptTitle; }));
    EXPECT_EQ(recordsTitled("x" + std::string(maximumWindowTextBytes / 2 - 1, 'e')).size(), 1u);
    EXPECT_EQ(recordsTitled("short").size(), 1u);
    for (const WindowObservationEvent& event : runtime->observation().events().get()) {
        EXPECT_EQ(event.bundleIdentifier, keptIdentifier);
        EXPECT_EQ(event.applicationName, keptTitle);
    }
}

// Relaunched with the session it had, the browser opens both windows again under a generic title and gives
// each its page's title when it is ready: every window returns to its own project, however soon the
// titles come within discovery's rescans of a starting application. The window role they share tells
// none of them apart.
TEST_F(AppRuntimeWindowChurnTest, ABrowsersWindowsThatShareARoleReturnToTheirProjects) {
    struct Case {
        const char* name;
        std::optional<Duration> titlesAfter;  // none: titled as they open
    };
    int n = 0;
    for (const Case& c : {Case{"titled as they open", std::nullopt}, Case{"titled a moment later", 800ms},
                          Case{"titled seconds later", 6s}}) {
        SCOPED_TRACE(c.name);
        const SimApplication browser{.identifier = "org.example.browser" + std::to_string(++n),
                                     .name = "Browser"};
        runBrowserOnce(browser);
        auto relaunched = desktop.addApplication(browser);
        const std::string first = c.titlesAfter ? "Browser" : "Page alpha";
        const std::string second = c.titlesAfter ? "Browser" : "Page beta";
        relaunched.addWindow(browserWindow(first, alphaFrame));
        relaunched.addWindow(browserWindow(second, betaFrame));
        if (c.titlesAfter) {
            advance(*c.titlesAfter);
            desktop.setTitle(relaunched.window(0), "Page alpha");
            desktop.setTitle(relaunched.window(1), "Page beta");
        }
        advance(3s);
        expectBackInTheirProjects(relaunched, *browser.identifier);
        switchTo(development);
        EXPECT_FALSE(minimized(relaunched.window(1)));
        EXPECT_TRUE(minimized(relaunched.window(0)));
    }
}

// Windows whose titles never tell them apart (both stay "Browser"), and which open where the window manager
// puts both, are held back while their titles may still settle: neither a switch nor a rescan makes them new
// windows of a project, and the recovery status counts them as undecided. Once the wait ends, each record
// gets one of them in order rather than leaving them in no project, shown in every project; the status and
// Diagnostics say that order decided.
TEST_F(AppRuntimeWindowChurnTest, WindowsNothingTellsApartAreGivenBackInOrderWhenTheWaitEnds) {
    const SimApplication browser{.identifier = std::string("org.example.browser"), .name = "Browser"};
    runBrowserOnce(browser);
    auto relaunched = desktop.addApplication(browser);
    const Rect placed{200, 150, 900, 700};
    relaunched.addWindow(browserWindow("Browser", placed));
    relaunched.addWindow(browserWindow("Browser", placed));
    advance(3s);

    ApplicationRecoveryController& recovery = *runtime->applicationRecoveryController();
    const RecoveryDiagnostics& diagnostics = runtime->collaborators().mutations.recoveryDiagnostics();
    ProjectStore& store = runtime->projectStore();
    const auto projects = [&] {
        return std::vector{projectOf(relaunched.pid(), relaunched.window(0)),
                           projectOf(relaunched.pid(), relaunched.window(1))};
    };
    const std::vector<std::optional<ProjectID>> none{std::nullopt, std::nullopt};
    EXPECT_EQ(projects(), none);
    EXPECT_EQ(recovery.statuses().get().at(*browser.identifier), ApplicationRecoveryStatus::waiting());
    EXPECT_EQ(ambiguousCount(diagnostics.recordDiagnostics(store, recovery.statuses().get()).rows), 2u);
    switchTo(development);
    switchTo(school);
    EXPECT_EQ(projects(), none) << "a switch adopted an undecided window";

    advance(10s);
    const auto given = projects();
    ASSERT_TRUE(given[0] && given[1]) << "an undecided window was left in no project";
    EXPECT_NE(*given[0], *given[1]);
    EXPECT_NE(minimized(relaunched.window(0)), minimized(relaunched.window(1)))
        << "one window is shown in School, the other put away with Development";
    EXPECT_EQ(recordsOf(*browser.identifier).size(), 2u);
    EXPECT_FALSE(recovery.statuses().get().contains(*browser.identifier));
    const RecoveryDiagnosticsReport report = diagnostics.recordDiagnostics(store, recovery.statuses().get());
    EXPECT_EQ(decisionCount(report.rows, WindowRecoveryDecision::order), 2u);
    EXPECT_EQ(pendingCount(report.rows), 0u);
    for (const RecoveryRecordDiagnostic& row : report.rows)
        EXPECT_EQ(row.reason,
                  "Paired by window order: its windows looked alike. Check that this window is in the right "
                  "project.");
    EXPECT_EQ(RecoveryStatusModel::summaryText({.state = WorkspaceRecoveryState::ready(),
                                                .runtimeIsReady = true,
                                                .hasRecords = true,
                                                .report = report}),
              "All saved assignments are connected. Check the pairings noted below.");
    EXPECT_EQ(diagnostics.unmatchedRecordCount(store), 0u);
    EXPECT_FALSE(logged(LogLevel::error,
                        "Could not match 2 saved windows of org.example.browser within 10 seconds; 2 of them "
                        "have several equally plausible windows"));

    // The bound stays: later scans pair nothing anew.
    for (int second = 0; second < 30; ++second) advance(1s);
    EXPECT_EQ(projects(), given);
}

}  // namespace
}  // namespace quorvane::testing
