/*
 * Checks the X11 side of the accessibility, application, window list, pointer and trust interfaces
 * against a running X server with real window managers. Changes come from the interfaces
 * themselves, from tools such as xdotool, wmctrl and i3-msg, or from the client, and the tests
 * compare what is read back with the server's own frames and with the notifications. The fixture
 * owns the desktop and its show opens a client window to work on; tests that need no window
 * manager or several outputs build a desktop of their own. Effects arrive later than the calls
 * that cause them, so the tests poll with waitUntil, and settle before they claim that something
 * did not happen.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "async/SystemClock.h"
#include "platform/AccessibilityNames.h"
#include "platform/linux/SystemProcessInformation.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "windows/WindowScan.h"

namespace quorvane::x11test {
namespace {

namespace attr = ax::attribute;
namespace note = ax::notification;

// How long a minimise or restore may take to show: the window manager's settle time plus the time the
// system gives a verification read.
constexpr auto minimizeVerificationTime = 1000ms;

class X11BackendTest : public ::testing::Test {
protected:
    // Takes the session's options so that a derived fixture can choose another window manager, as
    // the i3 one further down does.
    explicit X11BackendTest(const XSession::Options& options = {}) : desktop_(options) {}

    void SetUp() override { ASSERT_TRUE(desktop_.ready()); }

    // Shares its name with the namespace ax. In ax::role the name before the colons is looked up
    // among namespaces and types only, so the two do not clash.
    AccessibilityClient& ax() { return desktop_.desktop().accessibility(); }

    // Gives none both when the read fails and when the value has another type. A comparison such
    // as read<bool>(...) == false therefore holds only for a false that was really read.
    template <class T>
    std::optional<T> read(const AccessibilityElement& element, std::string_view attribute) {
        const AttributeRead result = ax().copyAttribute(element, attribute);
        if (const auto* value = result.get<T>()) return *value;
        return std::nullopt;
    }

    // Made of two separate reads, and none if either brings nothing. Tests that move a window
    // first wait for it to arrive.
    std::optional<Rect> frameOf(const AccessibilityElement& window) {
        const auto position = read<Point>(window, attr::position);
        const auto size = read<Size>(window, attr::size);
        if (!position || !size) return std::nullopt;
        return Rect(*position, *size);
    }

    // A test client with one window at a known frame, listed and focused.
    struct Shown {
        std::int32_t pid = 0;
        xcb_window_t id = XCB_NONE;
        AccessibilityElement element;
    };
    // Starts a client, opens its window and waits until it can be found by title. The function
    // returns a value, so it cannot use the fatal assertions: after a failure the caller gets
    // XCB_NONE or an empty element and goes on.
    Shown show(const std::string& className, const std::string& title, Rect frame = {100, 100, 400, 300}) {
        Shown shown;
        shown.pid = desktop_.startClient(className);
        shown.id = desktop_.open(shown.pid, {title, frame}).value_or(XCB_NONE);
        // A window that is open on the server need not be listed yet, and its element can be
        // looked up only once it is.
        EXPECT_TRUE(desktop_.waitUntil([&] { return desktop_.windowTitled(shown.pid, title).has_value(); }));
        shown.element = desktop_.windowTitled(shown.pid, title).value_or(AccessibilityElement{});
        desktop_.settle();
        return shown;
    }

    X11TestDesktop desktop_;
};

// Each of the four values must be within the tolerance on its own, and 0 asks for equality. With
// 3, a left edge of 203 matches 200, while a width off by 4 fails whatever the others are.
bool near(const Rect& a, const Rect& b, double tolerance) {
    return std::abs(a.origin.x - b.origin.x) <= tolerance && std::abs(a.origin.y - b.origin.y) <= tolerance &&
           std::abs(a.size.width - b.size.width) <= tolerance &&
           std::abs(a.size.height - b.size.height) <= tolerance;
}

// The three programs cover two sources of the identifier: one given to the client at its start,
// and otherwise the window's class behind x11. with the space made a hyphen, so that Photo Viewer
// becomes x11.Photo-Viewer.
TEST_F(X11BackendTest, EnumeratesXtermAndTestClientsWithTheirFacts) {
    const auto named = desktop_.startClient("Editor", {"--application-id", "org.example.Editor"});
    const auto namedWindow = desktop_.open(named, {"Draft", Rect{50, 50, 300, 200}, {"icon"}});
    const auto plain = desktop_.startClient("Photo Viewer");
    // The dialog option is what sets this window's expected subrole apart from the other two.
    desktop_.open(plain, {"Album", Rect{400, 50, 300, 200}, {"dialog"}});
    const auto xterm = desktop_.startXterm("Hello term");
    // Filled anew by every poll of the wait below. After it, the list holds all three processes,
    // each seen with exactly one window, and the checks further down work on that list.
    std::vector<RunningApplication> running;
    const auto runs = [&](std::int32_t pid) {
        return desktop_.windowsOf(pid).size() == 1 &&
               std::any_of(running.begin(), running.end(),
                           [&](const auto& a) { return a.processIdentifier == pid; });
    };
    // xterm may take its window down and up again while it settles its font.
    ASSERT_TRUE(desktop_.waitUntil([&] {
        running = desktop_.desktop().applications().runningApplications().value();
        return runs(named) && runs(plain) && runs(xterm);
    }));

    struct Case {
        std::int32_t pid;
        std::string title;
        std::string subrole;
        std::string identifier;
        std::optional<std::string> name;
    };
    const std::vector<Case> cases{
        {named, "Draft", std::string(ax::subrole::standardWindow), "org.example.Editor", "Editor"},
        {plain, "Album", std::string(ax::subrole::dialog), "x11.Photo-Viewer", "Photo Viewer"},
        {xterm, "Hello term", std::string(ax::subrole::standardWindow), "x11.XTerm", "XTerm"},
    };
    SystemProcessInformation processes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto window = desktop_.windowsOf(c.pid).front();
        EXPECT_EQ(read<std::string>(window, attr::title), c.title);
        EXPECT_EQ(read<std::string>(window, attr::role), std::string(ax::role::window));
        EXPECT_EQ(read<std::string>(window, attr::subrole), c.subrole);
        EXPECT_EQ(ax().pid(window), (ProcessIdentifierRead{AXError::success, c.pid}));

        const auto application = std::find_if(running.begin(), running.end(),
                                              [&](const auto& a) { return a.processIdentifier == c.pid; });
        // Fatal, because the iterator is dereferenced on the next lines.
        ASSERT_NE(application, running.end());
        EXPECT_EQ(application->applicationIdentifier, c.identifier);
        EXPECT_TRUE(application->hasPersistentApplicationIdentifier);
        EXPECT_EQ(application->localizedName, c.name);
        EXPECT_TRUE(application->isRegular);
        ASSERT_TRUE(application->launchDate.has_value());
        // The expected date is the process's own start, compared exactly, so a date taken when the
        // window was first seen would not do.
        EXPECT_EQ(application->launchDate->secondsSinceReferenceDate, processes.processStartDate(c.pid));
    }
    // The window number is the X window ID itself.
    EXPECT_EQ(ax().windowNumber(desktop_.windowsOf(named).front()).windowNumber, namedWindow);

    // The launch date is the same on every read.
    const auto again = desktop_.desktop().applications().runningApplications().value();
    EXPECT_EQ(again, running);

    // The window icon: the size nearest the need, the cut-short 600 × 600 size ignored; only for the
    // process that is the application asked about.
    auto& applications = desktop_.desktop().applications();
    // For a need of 20 the 16 × 16 icon wins over the 32 × 32 one, being 4 away and not 12.
    const auto small = applications.applicationIcon("org.example.Editor", named, 20).windowIcon;
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(std::pair(small->width, small->height), std::pair(16, 16));
    EXPECT_EQ(small->argb.front(), 0xffff0000u);
    // By size alone 600 would be nearer to 512 than 32 is, 88 away against 480, so getting 32
    // shows that the incomplete icon is passed over.
    const auto large = applications.applicationIcon("org.example.Editor", named, 512).windowIcon;
    ASSERT_TRUE(large.has_value());
    EXPECT_EQ(large->width, 32);
    EXPECT_EQ(large->argb.back(), 0xff0000ffu);
    EXPECT_FALSE(applications.applicationIcon("x11.Photo-Viewer", named, 16).windowIcon);
}

TEST_F(X11BackendTest, MovesAndResizesLandWithinThreePointsFrameIncluded) {
    const auto shown = show("Editor", "Draft");
    ASSERT_TRUE(desktop_.serverFrame(shown.id).has_value());
    // No request has been made yet, so the two must agree exactly. The tolerance of 3 is only for
    // where the window manager puts a window it was asked to move.
    EXPECT_TRUE(near(*frameOf(shown.element), *desktop_.serverFrame(shown.id), 0))
        << "read frame is the server's";

    // Each target starts from where the one before left the window: it grows from 400 × 300 to 520
    // × 380, shrinks to 300 × 200 in the top left corner, then grows again.
    for (const Rect target : {Rect{200, 150, 520, 380}, Rect{0, 0, 300, 200}, Rect{640, 300, 610, 480}}) {
        SCOPED_TRACE(target.origin.x);
        // The size goes first and the position last, so an origin shifted by the resize is put
        // right by the second request.
        ASSERT_EQ(ax().setAttribute(shown.element, attr::size, target.size), AXError::success);
        ASSERT_EQ(ax().setAttribute(shown.element, attr::position, target.origin), AXError::success);
        EXPECT_TRUE(desktop_.waitUntil([&] {
            const auto server = desktop_.serverFrame(shown.id);
            return server && near(*server, target, 3);
        })) << "the window manager's frame did not land";
        // Read once, without a wait: as soon as the server has the frame, the attributes must show
        // it too.
        const auto read = frameOf(shown.element);
        ASSERT_TRUE(read.has_value());
        EXPECT_TRUE(near(*read, target, 3));
    }
}

// A scan reads the window lists of all its applications in one go (two round trips) and each window in one
// round trip, and finds what the windows' attributes read one by one say.
TEST_F(X11BackendTest, AScanReadsTheApplicationsTogetherAndEachWindowInOneRoundTrip) {
    // Both rounds open the same three windows, so the same limit on round trips holds for both.
    const std::vector<Rect> frames{{40, 40, 300, 200}, {380, 40, 320, 220}, {40, 320, 340, 240}};
    SystemClock clock;
    SystemUuidGenerator uuids;
    SystemProcessInformation processes;
    const WindowDiscoveryService service{ax(), processes, clock, uuids};
    // One application with the three windows, then three applications with one each.
    for (const int applicationCount : {1, 3}) {
        SCOPED_TRACE(applicationCount);
        std::vector<RunningApplicationInfo> applications;
        std::vector<std::int32_t> pids;
        // The class is built from the round and the index, which gives Editor10 and then Editor30,
        // Editor31 and Editor32, so no two clients of the test share one.
        for (int a = 0; a < applicationCount; ++a) {
            pids.push_back(
                desktop_.startClient("Editor" + std::to_string(applicationCount) + std::to_string(a)));
            applications.push_back(RunningApplicationInfo::make(pids.back(), std::nullopt, "Editor"));
        }
        // The remainder deals the windows out: with one application all three go to it, with three
        // the indexes 0, 1 and 2 give each of them one.
        for (std::size_t n = 0; n < frames.size(); ++n)
            ASSERT_TRUE(desktop_.open(pids[n % pids.size()], {"Draft " + std::to_string(n), frames[n]}));
        ASSERT_TRUE(desktop_.waitUntil([&] {
            std::size_t listed = 0;
            for (const std::int32_t pid : pids) listed += desktop_.windowsOf(pid).size();
            return listed == frames.size();
        }));
        // Work still under way after the windows opened would add its round trips to the count
        // taken next.
        desktop_.settle();

        // The counter is read right before and right after the scan, so the single reads further
        // down stay out of it. With three windows the limit is 2 + 3 = 5, for one application as
        // for three.
        const std::uint64_t before = desktop_.desktop().roundTrips();
        const WindowDiscoverySnapshot snapshot = service.discover(applications);
        EXPECT_LE(desktop_.desktop().roundTrips() - before, 2 + frames.size());

        ASSERT_EQ(snapshot.managedWindows.size(), frames.size());
        // The test client's windows name no role and no document; nothing else goes unread.
        for (const WindowDiscoveryIssue& issue : snapshot.issues)
            EXPECT_TRUE(issue.attribute == attr::identifier || issue.attribute == attr::document)
                << issue.description();
        for (const WindowDescriptor& window : snapshot.managedWindows) {
            SCOPED_TRACE(window.title.value_or("untitled"));
            const AccessibilityElement& element = window.accessibilityElement.rawValue;
            EXPECT_EQ(window.frame, frameOf(element));
            // Compared with a known state, so a scan that left the answer open fails here even
            // where the window can be moved.
            EXPECT_EQ(window.movable,
                      WindowBooleanState::known(ax().isAttributeSettable(element, attr::position).settable));
            EXPECT_EQ(window.resizable,
                      WindowBooleanState::known(ax().isAttributeSettable(element, attr::size).settable));
            ASSERT_TRUE(window.windowServerIdentity.has_value());
            EXPECT_EQ(window.windowServerIdentity->windowNumber, ax().windowNumber(element).windowNumber);
        }
        // Ends this round's clients before the next round opens windows at the same frames.
        for (const std::int32_t pid : pids) desktop_.quit(pid);
    }
}

// What the application decides wins: reads show the window as it is, not as it was asked to be.
TEST_F(X11BackendTest, ReadsFollowTheApplicationNotTheRequest) {
    const auto shown = show("Editor", "Draft", {100, 100, 400, 300});
    // A command to the client is its name, the window's title and any further argument, separated
    // by tabs.
    ASSERT_TRUE(desktop_.command(shown.pid, "refuse-resize\tDraft"));
    // Success says only that the request was taken. The size that counts is the one the client
    // insists on, 400 × 300 and not the 600 × 450 asked for.
    ASSERT_EQ(ax().setAttribute(shown.element, attr::size, Size{600, 450}), AXError::success);
    // The client puts its size back once the window manager told it of the new one; a busy client late.
    EXPECT_TRUE(desktop_.waitUntil([&] {
        return read<Size>(shown.element, attr::size) == Size{400, 300} &&
               frameOf(shown.element) == desktop_.serverFrame(shown.id);
    })) << "the refused resize stuck, or the frame read differs from the server's";

    // The new title holds an en dash, in UTF-8 the bytes E2 80 93, so the read must return text
    // beyond ASCII unchanged.
    ASSERT_TRUE(desktop_.command(shown.pid, "title\tDraft\tDraft \xE2\x80\x93 edited"));
    EXPECT_TRUE(desktop_.waitUntil(
        [&] { return read<std::string>(shown.element, attr::title) == "Draft \xE2\x80\x93 edited"; }));
}

TEST_F(X11BackendTest, MinimiseShowsWithinTheVerificationTimeAndRestoreShowsWithoutTakingTheFocus) {
    const auto shown = show("Editor", "Draft");
    // Another window has to be there to receive the focus when the first is minimised; otherwise
    // the restore would have no focus to leave alone.
    const auto other = show("Viewer", "Photo", {600, 100, 300, 300});
    // Declared before the observer whose callback writes to it, so it is still there when the
    // observer is destroyed.
    int miniaturized = 0;
    auto observer = ax().createObserver(shown.pid, [&](const AccessibilityElement&, std::string_view name) {
        if (name == note::windowMiniaturized) ++miniaturized;
    });
    ASSERT_EQ(observer.observer->addNotification(shown.element, note::windowMiniaturized), AXError::success);

    ASSERT_EQ(ax().setAttribute(shown.element, attr::minimized, true), AXError::success);
    // The attribute and the notification must both have come within the same time limit, and the
    // notification exactly once.
    EXPECT_TRUE(desktop_.waitUntil(
        [&] { return read<bool>(shown.element, attr::minimized) == true && miniaturized == 1; },
        minimizeVerificationTime));
    // Asks the window list and not the attributes, so that the minimised state is confirmed from a
    // second source.
    const auto onScreen = [&] {
        const auto entries = desktop_.desktop().windowList().onScreenWindows().value();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const auto& e) { return e.number == shown.id; });
    };
    EXPECT_FALSE(onScreen());

    // The window the window manager handed the focus on to keeps it.
    EXPECT_TRUE(desktop_.waitUntil([&] { return read<bool>(other.element, attr::focused) == true; }));
    ASSERT_EQ(ax().setAttribute(shown.element, attr::minimized, false), AXError::success);
    EXPECT_TRUE(desktop_.waitUntil([&] { return read<bool>(shown.element, attr::minimized) == false; },
                                   minimizeVerificationTime));
    EXPECT_TRUE(onScreen());
    // A focus change caused by the restore could come a little later; without this pause the
    // checks below might look too early to see it.
    desktop_.settle();
    EXPECT_EQ(read<bool>(shown.element, attr::focused), false);
    EXPECT_EQ(read<bool>(other.element, attr::focused), true);
    // Here value() unwraps the read itself, and the has_value check that follows asks whether any
    // application is in front.
    const auto front = desktop_.desktop().applications().frontmostApplication().value();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->processIdentifier, other.pid);
}

// Changes made by others (the user through the window manager, the application itself) are announced.
TEST_F(X11BackendTest, TheSevenNotificationsArriveForChangesMadeElsewhere) {
    const auto shown = show("Editor", "Draft");
    // The tools take the window ID as decimal text, and -i makes wmctrl read it as an ID and not
    // as a title.
    const auto id = std::to_string(shown.id);
    desktop_.open(shown.pid, {"Side", Rect{500, 300, 300, 200}});
    ASSERT_TRUE(desktop_.waitUntil([&] { return desktop_.windowsOf(shown.pid).size() == 2; }));
    const auto side = *desktop_.windowTitled(shown.pid, "Side");
    const auto sideId = std::to_string(ax().windowNumber(side).windowNumber);

    struct Case {
        std::string_view name;
        std::function<AccessibilityElement()> change;  // the element the notification names
    };
    // Returns a function that is called much later, in the loop at the end, so the program, the
    // arguments and the element are captured by copy.
    const auto runs = [&](std::string program, std::vector<std::string> arguments,
                          AccessibilityElement named) {
        return [=, this] {
            EXPECT_TRUE(desktop_.run(program, arguments));
            return named;
        };
    };
    // The order matters, since each change starts from the state the one before left. Draft has to
    // be minimised before it can be restored, the restore by wmctrl also activates it, and only
    // then is activating Side a change of focus. Side is closed after its last use as a target.
    const std::vector<Case> cases{
        {note::moved, runs("xdotool", {"windowmove", id, "300", "250"}, shown.element)},
        {note::resized, runs("xdotool", {"windowsize", id, "350", "260"}, shown.element)},
        {note::windowMiniaturized, runs("xdotool", {"windowminimize", id}, shown.element)},
        {note::windowDeminiaturized, runs("wmctrl", {"-i", "-a", id}, shown.element)},
        {note::focusedWindowChanged, runs("wmctrl", {"-i", "-a", sideId}, side)},
        {note::elementDestroyed,
         [&] {
             // The element was looked up while the window existed, so it can still be compared
             // with the one the notification names.
             EXPECT_TRUE(desktop_.command(shown.pid, "close\tSide"));
             return side;
         }},
        {note::windowCreated,
         [&] {
             // The new window has no element before it is listed, so the expected one can be
             // looked up only after the change.
             desktop_.open(shown.pid, {"Fresh", Rect{50, 400, 200, 150}});
             EXPECT_TRUE(
                 desktop_.waitUntil([&] { return desktop_.windowTitled(shown.pid, "Fresh").has_value(); }));
             return desktop_.windowTitled(shown.pid, "Fresh").value_or(AccessibilityElement{});
         }},
    };
    std::vector<std::pair<AccessibilityElement, std::string>> deliveries;
    auto created =
        ax().createObserver(shown.pid, [&](const AccessibilityElement& element, std::string_view name) {
            deliveries.emplace_back(element, std::string(name));
        });
    ASSERT_EQ(created.error, AXError::success);
    // Registered on the application's element and not on a window's, so the notifications also
    // cover Side and the window that is opened only later.
    for (const auto& c : cases) {
        ASSERT_EQ(created.observer->addNotification(AccessibilityElement::application(shown.pid), c.name),
                  AXError::success);
    }
    desktop_.settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Together with the settling at the end of each turn this drops what earlier changes
        // brought, so a match belongs to the change at hand.
        deliveries.clear();
        const auto expected = c.change();
        // One change may bring other notifications with it, so the expected pair is looked for
        // anywhere among the deliveries and the rest is ignored.
        EXPECT_TRUE(desktop_.waitUntil([&] {
            return std::find(deliveries.begin(), deliveries.end(),
                             std::pair{expected, std::string(c.name)}) != deliveries.end();
        }));
        desktop_.settle();
    }
}

TEST_F(X11BackendTest, AClientThatExitsMidOperationGivesAnInvalidElement) {
    const auto shown = show("Editor", "Draft");
    // Made while the client is alive, so that the test can later try to add a notification for a
    // window that is gone.
    auto observer = ax().createObserver(shown.pid, [](const AccessibilityElement&, std::string_view) {});
    // The operation has read the frame when the application dies.
    ASSERT_TRUE(frameOf(shown.element).has_value());
    // SIGKILL cannot be caught, so the client closes nothing itself; the server removes its window
    // once the connection breaks.
    ASSERT_EQ(::kill(shown.pid, SIGKILL), 0);
    ASSERT_TRUE(desktop_.process(shown.pid)->waitForExit(5s));
    // The end of the process and the window's leaving the list are separate events, and the checks
    // below need both to be over.
    ASSERT_TRUE(desktop_.waitUntil([&] { return desktop_.windowsOf(shown.pid).empty(); }));

    const auto invalid = AXError::invalidUIElement;
    // Writes, actions, single and grouped reads and registrations must all name the same error, so
    // a caller can tell a vanished window from a failed request whichever call it made.
    EXPECT_EQ(ax().setAttribute(shown.element, attr::position, Point{10, 10}), invalid);
    EXPECT_EQ(ax().setAttribute(shown.element, attr::minimized, true), invalid);
    EXPECT_EQ(ax().performAction(shown.element, ax::action::raise), invalid);
    EXPECT_EQ(ax().copyAttribute(shown.element, attr::title).error, invalid);
    EXPECT_EQ(ax().copyAttributes(shown.element, {attr::position, attr::size}).error, invalid);
    EXPECT_EQ(ax().isAttributeSettable(shown.element, attr::size).error, invalid);
    EXPECT_EQ(ax().pid(shown.element).error, invalid);
    EXPECT_EQ(ax().windowNumber(shown.element).error, invalid);
    EXPECT_EQ(observer.observer->addNotification(shown.element, note::moved), invalid);
    // The application's element becomes invalid as well, not only the window's.
    EXPECT_EQ(ax().copyAttribute(AccessibilityElement::application(shown.pid), attr::windows).error, invalid);
}

TEST_F(X11BackendTest, ARequestTheServerDoesNotAnswerInTimeCannotComplete) {
    const auto shown = show("Editor", "Draft");
    // If each of the two calls below waits out one timeout of 0.3 s, they take about 0.6 s, well
    // under the 3 s checked after them.
    ASSERT_EQ(ax().setMessagingTimeout(shown.element, 0.3), AXError::success);

    // While one connection holds the grab, the server handles no requests of the others, so the
    // calls below get no answer until it is released.
    desktop_.grabServer(true);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ax().copyAttribute(shown.element, attr::title).error, AXError::cannotComplete);
    EXPECT_EQ(ax().setAttribute(shown.element, attr::position, Point{5, 5}), AXError::cannotComplete);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    // The checks since the grab do not return on failure, so this line is reached and the server
    // is released even when one of them fails.
    desktop_.grabServer(false);

    // Answers that come late are dropped; the next request gets its own.
    EXPECT_EQ(read<std::string>(shown.element, attr::title), "Draft");
    EXPECT_EQ(read<bool>(shown.element, attr::minimized), false);
}

TEST(X11TrustTest, UntrustedWithoutAWindowManagerAndTrustedOnceOpenboxStarts) {
    X11TestDesktop desktop({.windowManager = false});
    ASSERT_TRUE(desktop.ready());
    auto& trust = desktop.desktop().trust();
    // Outlives the subscription below, whose callback counts into it.
    int signals = 0;
    auto subscription = trust.subscribeTrustChanges([&] { ++signals; });

    EXPECT_FALSE(trust.isTrusted(false));
    EXPECT_FALSE(trust.isTrusted(true));
    // Without trust the read is refused as such, before the element matters: process 1 is named
    // here and the test has started no client.
    EXPECT_EQ(desktop.desktop()
                  .accessibility()
                  .copyAttribute(AccessibilityElement::application(1), attr::windows)
                  .error,
              AXError::apiDisabled);

    ASSERT_TRUE(desktop.session().startWindowManager());
    // The signal says only that something changed; the state itself is asked for afterwards.
    EXPECT_TRUE(desktop.waitUntil([&] { return signals >= 1; }));
    EXPECT_TRUE(trust.isTrusted(false));

    ASSERT_TRUE(desktop.session().stopWindowManager());
    EXPECT_TRUE(desktop.waitUntil([&] { return signals >= 2; }));
    EXPECT_FALSE(trust.isTrusted(false));
}

// A process runs while the window manager stacks a window of it, also one not yet in its client list:
// openbox stacks a window it takes on, and may show it, before it lists it. Here the test is that window
// manager, at that moment.
TEST(X11RunningApplicationsTest, AProcessWhoseWindowIsStackedButNotYetListedRuns) {
    X11TestDesktop desktop({.windowManager = false});
    ASSERT_TRUE(desktop.ready());
    const std::int32_t listedPid = desktop.startClient("Listed");
    const auto listed = desktop.open(listedPid, {"Listed", Rect(40, 40, 300, 200)});
    const std::int32_t stackedPid = desktop.startClient("Stacked");
    const auto stacked = desktop.open(stackedPid, {"Stacked", Rect(400, 40, 300, 200)});
    // Fatal, because both IDs are dereferenced when the lists are written below.
    ASSERT_TRUE(listed.has_value() && stacked.has_value());

    // A connection apart from those of the desktop and the clients. xcb_connect returns an object
    // even when it fails, so the error has to be asked for.
    xcb_connection_t* manager = xcb_connect(desktop.session().display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(manager), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root;
    // The 0 lets the server create the atom if the name is new. The reply is allocated by xcb and
    // is the caller's to free, and a missing one gives XCB_NONE.
    const auto atom = [&](const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            manager, xcb_intern_atom(manager, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr);
        const xcb_atom_t interned = reply != nullptr ? reply->atom : XCB_NONE;
        std::free(reply);
        return interned;
    };
    // Replaces the whole property with a list of 32-bit window IDs. The request is only queued
    // here and reaches the server with a later flush or reply.
    const auto setWindows = [&](xcb_window_t window, const std::string& name,
                                std::vector<xcb_window_t> windows) {
        xcb_change_property(manager, XCB_PROP_MODE_REPLACE, window, atom(name), XCB_ATOM_WINDOW, 32,
                            static_cast<std::uint32_t>(windows.size()), windows.data());
    };
    // By the EWMH convention a window manager keeps a window whose _NET_SUPPORTING_WM_CHECK names
    // itself, and the root names the same window. This one is input only, 1 × 1 and outside the
    // screen, so it never shows.
    const xcb_window_t check = xcb_generate_id(manager);
    xcb_create_window(manager, XCB_COPY_FROM_PARENT, check, root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    setWindows(check, "_NET_SUPPORTING_WM_CHECK", {check});
    setWindows(root, "_NET_CLIENT_LIST", {*listed});
    setWindows(root, "_NET_CLIENT_LIST_STACKING", {*listed, *stacked});
    // Written last. The server handles the requests of one connection in order, so whoever sees
    // the window manager appear finds both lists already in place.
    setWindows(root, "_NET_SUPPORTING_WM_CHECK", {check});
    // Waiting for any reply sends out the queued requests and makes sure the server has handled
    // them; the focus itself is of no interest.
    std::free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));

    auto& applications = desktop.desktop().applications();
    const auto runs = [&](std::int32_t pid) {
        const auto running = applications.runningApplications();
        return running && std::any_of(running->begin(), running->end(), [&](const RunningApplication& a) {
                   return a.processIdentifier == pid;
               });
    };
    EXPECT_TRUE(desktop.waitUntil([&] { return runs(listedPid); })) << "the listed window's process";
    // Asked once, without a wait: the list that shows the first process must show this one as
    // well.
    EXPECT_TRUE(runs(stackedPid)) << "the process of the window only the stacking list names";
    // Comes after the checks, because closing the connection destroys the check window and with it
    // the sign of a window manager.
    xcb_disconnect(manager);
}

// With two outputs and the right one primary, coordinates count from the primary output's corner.
TEST(X11CoordinatesTest, FramesAndThePointerArePrimaryRelative) {
    if (::geteuid() != 0) GTEST_SKIP() << "the several-output rig runs Xorg, which needs root";
    X11TestDesktop desktop({.outputs = "1024x768,1280x800"});
    ASSERT_TRUE(desktop.ready());
    ASSERT_TRUE(desktop.run("xrandr", {"--output", "DUMMY1", "--primary"}));
    auto& ax = desktop.desktop().accessibility();
    // The primary output begins where the 1024 columns of the left one end, so this corner is the
    // origin for everything read below.
    const Point primary{1024, 0};
    const auto pid = desktop.startClient("Editor");
    // On the server the window opens at 1124, 120, which must read as 100, 120.
    const auto id = desktop.open(pid, {"Draft", Rect{primary.x + 100, 120, 400, 300}});
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(desktop.waitUntil([&] { return desktop.windowTitled(pid, "Draft").has_value(); }));
    const auto window = *desktop.windowTitled(pid, "Draft");
    const auto position = [&] { return ax.copyAttribute(window, attr::position); };

    EXPECT_TRUE(desktop.waitUntil([&] { return position() == AttributeRead::of(Point{100, 120}); }));
    // A negative position lies on the output to the left: 1024 - 1000 = 24 is where the server
    // must have it.
    ASSERT_EQ(ax.setAttribute(window, attr::position, Point{-1000, 40}), AXError::success);
    EXPECT_TRUE(desktop.waitUntil([&] {
        const auto server = desktop.serverFrame(*id);
        return server && server->origin == Point{primary.x - 1000, 40};
    }));
    const auto entries = desktop.desktop().windowList().onScreenWindows().value();
    ASSERT_FALSE(entries.empty());
    // The window list has to count from the same corner as the attributes do.
    EXPECT_EQ(entries.front().bounds.origin, (Point{-1000, 40}));

    // The pointer is put at 1034, 20 in the server's coordinates and must be reported as 10, 20.
    desktop.warpPointer({primary.x + 10, 20});
    EXPECT_EQ(desktop.desktop().pointer().pointerLocation(), (Point{10, 20}));
}

// The same fixture and helpers with i3, a tiling window manager, in charge of the session.
class X11I3BackendTest : public X11BackendTest {
protected:
    X11I3BackendTest() : X11BackendTest(XSession::Options{.windowManagerName = "i3"}) {}
};

// i3 may float a window where it tiled it, at the same size (a binding that floats a window where it is),
// and tile it again there: no move or resize tells of either. What i3 allows changes all the same: a
// floating window is moved when asked, a tiled one is not. Each change is announced as a resize, as
// entering full screen is, so that the window is read again.
TEST_F(X11I3BackendTest, AWindowFloatedOrTiledAgainWhereItIsIsAnnouncedAndReadAgain) {
    const auto shown = show("Notes", "Draft");
    // The frame i3 gave the window by tiling it, not the one show asked for; both changes below
    // must leave it as it is.
    const auto tiled = frameOf(shown.element);
    ASSERT_TRUE(tiled.has_value());
    int resized = 0;
    auto observer =
        ax().createObserver(shown.pid, [&](const AccessibilityElement& element, std::string_view name) {
            if (element == shown.element && name == note::resized) ++resized;
        });
    ASSERT_EQ(observer.observer->addNotification(shown.element, note::resized), AXError::success);
    const auto movable = [&] { return ax().isAttributeSettable(shown.element, attr::position).settable; };
    // The starting point the test depends on: a tiled window cannot be moved on request.
    ASSERT_FALSE(movable());

    // Spells the tiled frame out in whole numbers for i3. A frame of 1000 × 700 at 0, 20 would
    // give 1000 700, move position 0 20.
    const std::string where = std::to_string(static_cast<int>(tiled->size.width)) + " " +
                              std::to_string(static_cast<int>(tiled->size.height)) + ", move position " +
                              std::to_string(static_cast<int>(tiled->origin.x)) + " " +
                              std::to_string(static_cast<int>(tiled->origin.y));
    // The commas chain the three commands onto the window that the criteria pick, so it floats and
    // is put back on its tiled frame in one message. The anchors keep other titles that contain
    // Draft out.
    ASSERT_TRUE(desktop_.run("i3-msg", {"[title=\"^Draft$\"] floating enable, resize set " + where}));
    EXPECT_TRUE(desktop_.waitUntil([&] { return resized == 1; })) << resized << " announcements";
    // Asked only after the announcement, since that is what tells a reader to look again.
    EXPECT_TRUE(movable());
    EXPECT_EQ(frameOf(shown.element), tiled);

    ASSERT_TRUE(desktop_.run("i3-msg", {"[title=\"^Draft$\"] floating disable"}));
    // The counter is not reset, so the second change must bring it to exactly 2.
    EXPECT_TRUE(desktop_.waitUntil([&] { return resized == 2; })) << resized << " announcements";
    EXPECT_FALSE(movable());
    EXPECT_EQ(frameOf(shown.element), tiled);
}

}  // namespace
}  // namespace quorvane::x11test
