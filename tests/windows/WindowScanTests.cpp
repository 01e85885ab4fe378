/*
 * Scans the windows of simulated applications and checks the snapshot: which windows can be
 * managed, which are filtered out, and which issues were met on the way. Each scan takes a list of
 * applications, reads each one's front state and window list, then reads the attributes of its
 * windows. A failed read does not end the scan; it becomes an issue and leaves a neutral value in
 * the window. Observed windows keep the order of the scan, while managed ones are sorted. Windows
 * are set up to read without issues unless a test wants one, so the issue lists can be compared in
 * full.
 */
#include "windows/WindowScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "platform/AccessibilityNames.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {

namespace attr = ax::attribute;

class WindowScanTest : public ::testing::Test {
protected:
    // A window that reads without any issue.
    static SimWindow quietWindow(std::string title) {
        return {.title = std::move(title), .identifier = "main", .document = "file:///doc"};
    }

    RunningApplicationInfo info(const SimApplicationBuilder& app, std::string name) const {
        // A braced list is evaluated from left to right, so the name is copied into the bundle
        // identifier before it is moved into the last field.
        return {app.pid(), "org.example." + name, true, std::move(name)};
    }

    WindowDiscoverySnapshot scan(const std::vector<RunningApplicationInfo>& applications) {
        return service.discover(applications);
    }

    // Reduces issues to their texts, because their identifiers are fresh on each scan and cannot
    // be compared with fixed values.
    static std::vector<std::string> descriptions(const std::vector<WindowDiscoveryIssue>& issues) {
        std::vector<std::string> texts;
        for (const auto& issue : issues) texts.push_back(issue.description());
        return texts;
    }

    // Members are built in the order of their declaration: the desktop needs the executor and the
    // clock, and the service needs the desktop, so this order must be kept.
    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
    WindowDiscoveryService service{desktop.accessibility(), desktop.processes(), clock, uuids};
};

TEST_F(WindowScanTest, SplitsManagedAndFilteredWindowsAndReportsFailedApplications) {
    auto notes = desktop.addApplication({.name = "Notes"});
    // Windows are listed front to back: the dialog, added first, is the second.
    notes.addWindow({.title = "Sheet", .subrole = "AXDialog", .identifier = "i", .document = "d"})
        .addWindow(quietWindow("Shopping"));
    auto empty = desktop.addApplication({.name = "Empty"});
    auto stuck = desktop.addApplication({.name = "Stuck"});
    stuck.addWindow(quietWindow("Never read"));
    // The failure is limited to one process and to the window list, so the other two applications
    // answer as usual.
    desktop.failCalls({.name = std::string(attr::windows), .pid = stuck.pid()}, AXError::cannotComplete);

    const auto snapshot = scan({info(notes, "Notes"), info(empty, "Empty"), info(stuck, "Stuck")});

    EXPECT_EQ(snapshot.applicationsScanned, 3);
    EXPECT_EQ(snapshot.failedApplicationProcessIdentifiers, (std::set<std::int32_t>{stuck.pid()}));
    // An application that was read has an entry even without windows, here 0 for "Empty". One
    // whose window list failed has none, so a count of 0 is not confused with an unknown count.
    EXPECT_EQ(snapshot.filteredWindowsByProcess,
              (std::map<std::int32_t, int>{{notes.pid(), 1}, {empty.pid(), 0}}));
    EXPECT_EQ(snapshot.filteredWindows, 1);
    // Observed windows include the filtered dialog; managed ones do not.
    ASSERT_EQ(snapshot.observedWindows.size(), 2u);
    ASSERT_EQ(snapshot.managedWindows.size(), 1u);
    EXPECT_EQ(snapshot.managedWindows[0].title, "Shopping");
    EXPECT_EQ(snapshot.observedWindows[1].visibility, WindowVisibility::nonstandard);
    // Windows are numbered from 1 in front to back order, so the dialog is window 2. An
    // application without windows is no issue.
    EXPECT_EQ(
        descriptions(snapshot.issues),
        (std::vector<std::string>{
            "Notes · window 2 · Eligibility: Excluded: only standard application windows are supported; "
            "panels and dialogs remain untouched.",
            "Stuck · application · windows: timed out [-25204]",
        }));
    // Issues get fresh identifiers.
    EXPECT_NE(snapshot.issues[0].id, snapshot.issues[1].id);
}

TEST_F(WindowScanTest, ReadsEveryFieldOfAWindow) {
    // Without this support no window number can be read and the identity checked below would be
    // missing.
    desktop.setWindowNumbersSupported(true);
    auto app = desktop.addApplication({.identifier = "org.example.mail", .name = "Mail"});
    app.addWindow({.title = "Inbox",
                   .identifier = "main",
                   .document = "file:///box",
                   .frame = {10, 20, 300, 200},
                   .windowNumber = 77});
    // A window counts as focused only when its application is frontmost, so the application is
    // activated before the scan.
    desktop.activateApplication(app.pid());
    const auto start = desktop.processes().processStartDate(app.pid());
    ASSERT_TRUE(start.has_value());

    const auto snapshot = scan({info(app, "Mail")});

    ASSERT_EQ(snapshot.managedWindows.size(), 1u);
    const WindowDescriptor& window = snapshot.managedWindows[0];
    EXPECT_EQ(window.id, (WindowIdentifier{app.pid(), app.window(0).hash()}));
    EXPECT_EQ(window.accessibilityElement.rawValue, app.window(0));
    EXPECT_EQ(window.processIdentifier, app.pid());
    // The bundle identifier comes from the application list given to the scan, with a capital M,
    // and not from the desktop, where it was registered as "org.example.mail".
    EXPECT_EQ(window.bundleIdentifier, "org.example.Mail");
    EXPECT_EQ(window.applicationName, "Mail");
    EXPECT_EQ(window.title, "Inbox");
    EXPECT_EQ(window.accessibilityIdentifier, "main");
    EXPECT_EQ(window.document, "file:///box");
    EXPECT_EQ(window.frame, Rect(10, 20, 300, 200));
    // The identity joins process, start time and window number. The start time tells a process
    // apart from a later one that got the same identifier.
    EXPECT_EQ(window.windowServerIdentity, (WindowServerIdentity{app.pid(), *start, 77}));
    EXPECT_TRUE(window.isFocused);
    EXPECT_EQ(window.visibility, WindowVisibility::visibleCandidate);
    EXPECT_EQ(window.fullScreen, WindowBooleanState::known(false));
    EXPECT_EQ(window.movable, WindowBooleanState::known(true));
    EXPECT_EQ(window.resizable, WindowBooleanState::known(true));
    // The scan itself does not stamp its windows with a topology generation.
    EXPECT_FALSE(window.observationTopologyGeneration.has_value());
    EXPECT_TRUE(snapshot.issues.empty());
}

TEST_F(WindowScanTest, OnlyTheFocusedWindowOfTheFrontmostApplicationIsFocused) {
    auto back = desktop.addApplication({.name = "Back"});
    back.addWindow(quietWindow("b"));
    auto front = desktop.addApplication({.name = "Front"});
    // The window added last is in front, so "newer" is the focused one and is also listed before
    // "older".
    front.addWindow(quietWindow("older")).addWindow(quietWindow("newer"));
    desktop.activateApplication(front.pid());

    const auto snapshot = scan({info(back, "Back"), info(front, "Front")});

    std::vector<std::pair<std::string, bool>> focus;
    // The title is dereferenced without a check, which holds because each window here was given
    // one.
    for (const auto& window : snapshot.observedWindows) focus.emplace_back(*window.title, window.isFocused);
    EXPECT_EQ(focus,
              (std::vector<std::pair<std::string, bool>>{{"b", false}, {"newer", true}, {"older", false}}));
}

// A scan asks the desktop about each application once: its front state and window list in one read, whose
// failure is the failure of both.
TEST_F(WindowScanTest, ReadsEachApplicationOnce) {
    auto mail = desktop.addApplication({.name = "Mail"});
    mail.addWindow(quietWindow("Inbox")).addWindow(quietWindow("Drafts"));
    auto gone = desktop.addApplication({.name = "Gone"});
    gone.addWindow(quietWindow("Never read"));
    // The failure hits the combined read of the application's own element, and with it both
    // answers.
    desktop.failCalls({.kind = SimCallKind::copyAttributes, .element = gone.element()},
                      AXError::cannotComplete);

    const auto snapshot = scan({info(mail, "Mail"), info(gone, "Gone")});

    const auto readsOf = [&](const SimApplicationBuilder& app) {
        // Counts single and combined reads of the application's element. Calls of another kind and
        // reads of its windows are left out, so the number does not grow with the number of
        // windows.
        std::size_t reads = 0;
        for (const SimCallRecord& call : desktop.calls({.element = app.element()}))
            if (call.kind == SimCallKind::copyAttribute || call.kind == SimCallKind::copyAttributes) ++reads;
        return reads;
    };
    EXPECT_EQ(readsOf(mail), 1u);
    // The failed read is not repeated within the scan.
    EXPECT_EQ(readsOf(gone), 1u);
    EXPECT_EQ(snapshot.managedWindows.size(), 2u);
    EXPECT_EQ(snapshot.failedApplicationProcessIdentifiers, (std::set<std::int32_t>{gone.pid()}));
    // One failed call yields two issues, since neither the front state nor the window list is
    // known. In the first test only the window list failed, and a single issue was reported.
    EXPECT_EQ(descriptions(snapshot.issues), (std::vector<std::string>{
                                                 "Gone · application · frontmost state: timed out [-25204]",
                                                 "Gone · application · windows: timed out [-25204]",
                                             }));
}

struct ReadCase {
    std::string name;
    // Called once the window exists, to make a read of it fail or answer oddly.
    std::function<void(SimDesktop&, const AccessibilityElement&)> script;
    std::function<void(const WindowDescriptor&)> check;
    // The complete list of issues in order, so an extra issue fails the case just as a missing one
    // does.
    std::vector<std::string> issues;
};

TEST_F(WindowScanTest, FailedReadsBecomeIssuesAndNeutralValues) {
    using D = const WindowDescriptor&;
    using S = SimDesktop&;
    using E = const AccessibilityElement&;
    // Limits the failure to one attribute of one window. The other reads succeed, so the case
    // shows the effect of that read alone.
    const auto failRead = [](S d, E w, std::string_view attribute, AXError code) {
        d.failCalls({.kind = SimCallKind::copyAttribute, .name = std::string(attribute), .element = w}, code);
    };
    // Boolean states keep four outcomes apart: known, unsupported, unknown when there is no usable
    // answer, and failed with the error code when the check itself failed. Texts and frames have
    // only a value or none, and there the issue text carries the cause.
    const ReadCase cases[] = {
        {"full screen unsupported",
         [](S d, E w) { d.configureWindow(w, [](SimWindow& s) { s.fullScreenSupported = false; }); },
         [](D w) {
             EXPECT_EQ(w.fullScreen, WindowBooleanState::unsupported());
             // An unsupported full screen attribute does not exclude the window.
             EXPECT_EQ(w.visibility, WindowVisibility::visibleCandidate);
         },
         {"App · window 1 · full screen: Attribute is unsupported"}},
        {"full screen answers no value",
         [&](S d, E w) { failRead(d, w, attr::fullScreen, AXError::noValue); },
         [](D w) { EXPECT_EQ(w.fullScreen, WindowBooleanState::unknown()); },
         {"App · window 1 · full screen: Boolean state is unavailable or invalid"}},
        {"full screen of another type",
         [](S d, E w) {
             d.answerReads({.name = std::string(attr::fullScreen), .element = w}, AttributeRead::of(1.0));
         },
         [](D w) { EXPECT_EQ(w.fullScreen, WindowBooleanState::unknown()); },
         {"App · window 1 · full screen: Boolean state is unavailable or invalid"}},
        {"settable check times out",
         [](S d, E w) {
             d.failCalls({.kind = SimCallKind::isAttributeSettable,
                          .name = std::string(attr::position),
                          .element = w},
                         AXError::cannotComplete);
         },
         [](D w) { EXPECT_EQ(w.movable, WindowBooleanState::failed(-25204)); },
         {"App · window 1 · position: Could not verify attribute state [-25204]"}},
        {"size fails, so no frame",
         [&](S d, E w) { failRead(d, w, attr::size, AXError::cannotComplete); },
         [](D w) {
             // A frame needs both position and size, so losing the size loses the whole frame.
             // That adds a second issue, because a window without a frame cannot be managed.
             EXPECT_EQ(w.frame, std::nullopt);
             EXPECT_EQ(w.visibility, WindowVisibility::missingFrame);
         },
         {"App · window 1 · size: timed out [-25204]",
          "App · window 1 · Eligibility: Excluded: the window frame is unavailable."}},
        {"position of the wrong kind",
         [](S d, E w) {
             d.answerReads({.name = std::string(attr::position), .element = w},
                           AttributeRead::of(Size{1, 1}));
         },
         [](D w) { EXPECT_EQ(w.frame, std::nullopt); },
         {"App · window 1 · position: Expected CGPoint",
          "App · window 1 · Eligibility: Excluded: the window frame is unavailable."}},
        {"title without a value",
         [](S d, E w) {
             // A successful call that brings no value is reported differently from the error code
             // for "no value", which the missing document case below shows.
             d.answerReads({.name = std::string(attr::title), .element = w}, AttributeRead::empty());
         },
         [](D w) { EXPECT_EQ(w.title, std::nullopt); },
         {"App · window 1 · title: API returned success without a value"}},
        {"title of another type",
         [](S d, E w) {
             d.answerReads({.name = std::string(attr::title), .element = w}, AttributeRead::of(true));
         },
         [](D w) { EXPECT_EQ(w.title, std::nullopt); },
         {"App · window 1 · title: Expected String"}},
        {"minimised flag of another type",
         [](S d, E w) {
             d.answerReads({.name = std::string(attr::minimized), .element = w},
                           AttributeRead::of(std::string("y")));
         },
         [](D w) { EXPECT_FALSE(w.isMinimized); },
         {"App · window 1 · minimised state: Expected Bool"}},
        {"missing document is an issue but the window is managed",
         [](S d, E w) { d.configureWindow(w, [](SimWindow& s) { s.document.reset(); }); },
         [](D w) { EXPECT_EQ(w.visibility, WindowVisibility::visibleCandidate); },
         {"App · window 1 · document: no value [-25212]"}},
        {"minimised without position",
         [&](S d, E w) {
             // A minimised window is classified before its frame is looked at. It therefore stays
             // minimised and gets no eligibility issue, unlike the window above whose size could
             // not be read.
             d.setMinimized(w, true);
             failRead(d, w, attr::position, AXError::cannotComplete);
         },
         [](D w) {
             EXPECT_EQ(w.visibility, WindowVisibility::minimized);
             EXPECT_FALSE(w.isFocused);
         },
         {"App · window 1 · position: timed out [-25204]"}},
    };
    for (const auto& c : cases) {
        // Each case gets its own desktop and scanner, so the failures scripted for one case cannot
        // reach the next. The clock and the identifier generator are shared.
        SimDesktop world(main, clock);
        WindowDiscoveryService scanner(world.accessibility(), world.processes(), clock, uuids);
        auto app = world.addApplication({.name = "App"});
        // This window reads without issues on its own, so what the snapshot reports comes from the
        // script.
        app.addWindow(quietWindow("Title"));
        c.script(world, app.window(0));
        const auto snapshot = scanner.discover({{app.pid(), "org.example.app", true, "App"}});
        // Also guards the access to the first window below; a window with failed reads must still
        // be observed.
        ASSERT_EQ(snapshot.observedWindows.size(), 1u) << c.name;
        c.check(snapshot.observedWindows[0]);
        EXPECT_EQ(descriptions(snapshot.issues), c.issues) << c.name;
    }
}

TEST_F(WindowScanTest, WindowServerIdentityNeedsStartTimeAndANonZeroNumber) {
    // Each negative case takes away exactly one of the conditions met by the first, so it shows
    // that this condition alone is enough to lose the identity.
    const struct {
        const char* name;
        bool numbersSupported;
        bool startTimeKnown;
        std::uint32_t number;
        bool expectIdentity;
    } cases[] = {
        {"all known", true, true, 12, true},
        {"no window numbers", false, true, 12, false},
        {"no start time", true, false, 12, false},
        {"window number 0", true, true, 0, false},
    };
    for (const auto& c : cases) {
        SimDesktop world(main, clock);
        world.setWindowNumbersSupported(c.numbersSupported);
        WindowDiscoveryService scanner(world.accessibility(), world.processes(), clock, uuids);
        auto app = world.addApplication({.name = "App"});
        app.addWindow({.title = "t", .identifier = "i", .document = "d", .windowNumber = c.number});
        // Removing the process record makes its start time unknown while the application's windows
        // can still be read.
        if (!c.startTimeKnown) world.processes().removeProcess(app.pid());
        const auto snapshot = scanner.discover({{app.pid(), "org.example.app", true, "App"}});
        ASSERT_EQ(snapshot.managedWindows.size(), 1u) << c.name;
        EXPECT_EQ(snapshot.managedWindows[0].windowServerIdentity.has_value(), c.expectIdentity) << c.name;
        // A missing identity is a normal result and not a failed read, so it must not appear among
        // the issues.
        EXPECT_TRUE(snapshot.issues.empty()) << c.name;
    }
}

TEST_F(WindowScanTest, ManagedWindowsAreSortedByNameAndTitleObservedStayInScanOrder) {
    // Zed is scanned first and Alpha second, and "a" is added after "b". Neither order matches the
    // sorted one, or the two lists could not be told apart.
    auto zed = desktop.addApplication({.name = "Zed"});
    zed.addWindow(quietWindow("only"));
    auto alpha = desktop.addApplication({.name = "Alpha"});
    alpha.addWindow(quietWindow("b")).addWindow(quietWindow("a"));

    const auto snapshot = scan({info(zed, "Zed"), info(alpha, "Alpha")});

    std::vector<std::string> managed, observed;
    for (const auto& w : snapshot.managedWindows) managed.push_back(*w.title);
    for (const auto& w : snapshot.observedWindows) observed.push_back(*w.title);
    // Application names decide before titles: "only" would follow "a" and "b" by title too, but it
    // belongs to Zed, which sorts after Alpha.
    EXPECT_EQ(managed, (std::vector<std::string>{"a", "b", "only"}));
    EXPECT_EQ(observed[0], "only");
}

TEST_F(WindowScanTest, LogsStartAndSummary) {
    auto sink = std::make_shared<CaptureLogSink>();
    // The sink has to be in place before the scan, and it stays so until the end of the test.
    ScopedLogSink scoped(sink);
    auto app = desktop.addApplication({.name = "App"});
    app.addWindow(quietWindow("t"))
        .addWindow({.title = "m", .identifier = "i", .document = "d", .minimized = true});

    scan({info(app, "App")});

    const auto entries = sink->entries();
    // The whole scan writes two entries, one at the start and one summary, and none for single
    // windows.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, "windowing");
    EXPECT_EQ(entries[0].message, "Starting window discovery for 1 application");
    // The minimised window counts as manageable but not as a visible candidate, hence 2 and 1. A
    // count of one takes the singular. The time is 0.0 ms because nothing moves the virtual clock
    // during the scan.
    EXPECT_EQ(entries[1].message,
              "Window discovery finished with 2 manageable windows, 1 visible candidate, 0 filtered "
              "windows, and 0 "
              "diagnostics in 0.0 ms");
}

// These texts are the ones that appear in issues before the code in brackets, as in "timed out
// [-25204]". A code without a text of its own gets a general one, and 0 counts as success.
TEST(AccessibilityErrorDescriptionTest, KnownAndUnknownCodes) {
    EXPECT_EQ(accessibilityErrorDescription(-25202), "window is gone");
    EXPECT_EQ(accessibilityErrorDescription(-25211), "no window manager is running");
    EXPECT_EQ(accessibilityErrorDescription(-25214), "not enough precision");
    EXPECT_EQ(accessibilityErrorDescription(0), "success");
    EXPECT_EQ(accessibilityErrorDescription(-1), "unknown error");
}

}  // namespace
}  // namespace quorvane
