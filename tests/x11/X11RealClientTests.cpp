// Real applications (xterm, x11-apps, GTK 3, Qt) and the test client under a stacking window manager that
// decorates and minimises (openbox) and a tiling one that does neither (i3): what the backend answers
// about them must be what the server and the window manager show.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "X11TestSupport.h"
#include "platform/AccessibilityNames.h"
#include "platform/ForeignTextBounds.h"
#include "support/PrivateBus.h"

namespace quorvane::x11test {
namespace {

namespace attr = ax::attribute;

// Each of the four numbers may differ by up to and including the tolerance on its own. With 3, a
// frame at 83,57 matches one wanted at 80,60 when the sizes agree, and a frame at 84,60 does not.
bool near(const Rect& a, const Rect& b, double tolerance) {
    return std::abs(a.origin.x - b.origin.x) <= tolerance && std::abs(a.origin.y - b.origin.y) <= tolerance &&
           std::abs(a.size.width - b.size.width) <= tolerance &&
           std::abs(a.size.height - b.size.height) <= tolerance;
}

// What the backend reads about desktops and windows, shared by the tests below.
class Reads {
public:
    explicit Reads(X11TestDesktop& desktop) : desktop_(desktop) {}

    AccessibilityClient& ax() { return desktop_.desktop().accessibility(); }

    // The read's error is not looked at: whatever holds no string comes back as nullopt, so
    // callers cannot tell a failed read from a title of another type.
    std::optional<std::string> title(const AccessibilityElement& window) {
        const auto read = ax().copyAttribute(window, attr::title);
        const auto* text = read.get<std::string>();
        return text != nullptr ? std::optional(*text) : std::nullopt;
    }

    // Position and size are asked for together, and the values are taken in the order of the names
    // in the request. The error is checked before the list is indexed; a value of another type
    // gives nullopt too.
    std::optional<Rect> frameOf(const AccessibilityElement& window) {
        const auto read = ax().copyAttributes(window, {attr::position, attr::size});
        if (read.error != AXError::success) return std::nullopt;
        const auto* position = read.values[0].get<Point>();
        const auto* size = read.values[1].get<Size>();
        if (position == nullptr || size == nullptr) return std::nullopt;
        return Rect(*position, *size);
    }

    // Gives nullopt both when the list cannot be read and when the process is not in it. A test
    // that must tell the two apart asks runningApplications() itself, as the time-out test does.
    std::optional<RunningApplication> application(std::int32_t pid) {
        const auto running = desktop_.desktop().applications().runningApplications();
        if (!running) return std::nullopt;
        const auto found = std::find_if(running->begin(), running->end(), [&](const RunningApplication& a) {
            return a.processIdentifier == pid;
        });
        return found != running->end() ? std::optional(*found) : std::nullopt;
    }

    // The titles of the process's windows, for failure messages.
    std::string titlesOf(std::int32_t pid) {
        std::string titles;
        for (const auto& window : desktop_.windowsOf(pid))
            titles += "\"" + title(window).value_or("?") + "\" ";
        return titles;
    }

private:
    // Only a reference: the desktop must outlive this object. The fixtures below therefore declare
    // desktop_ before reads_, which builds it first and destroys it last.
    X11TestDesktop& desktop_;
};

struct WindowManagerCase {
    std::string name;  // x-session's --wm
    bool tiles;        // ordinary windows are tiled, and the window manager ignores their moves
    // Whether the backend must offer attr::minimized as settable; where it is false, a write of it
    // must fail.
    bool minimizes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WindowManagerCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const WindowManagerCase& wm, std::ostream* out) {
    *out << wm.name;
}

// GoogleTest allows only letters, digits and underscores in these suffixes and wants each one
// unique in the suite. Whatever is not "i3" is called Openbox, so a further window manager needs a
// branch of its own.
std::string nameOf(const ::testing::TestParamInfo<WindowManagerCase>& info) {
    return info.param.name == "i3" ? "I3" : "Openbox";
}

// One real client: how it starts and what must be read about its window.
struct RealClient {
    std::string what;
    // Returns the process identifier, with 0 for a client that did not start; the test stops at a
    // 0.
    std::function<std::int32_t(X11TestDesktop&)> start;
    std::string title;
    std::string identifier;
    // Compared with the application's localizedName as an optional, so nullopt would demand that
    // the backend gives no name.
    std::optional<std::string> name;
    bool floats = false;  // floats even under a tiling window manager
};

class X11RealClientsTest : public ::testing::TestWithParam<WindowManagerCase> {
protected:
    // GetParam() can be used here because GoogleTest sets the parameter before it constructs the
    // fixture.
    X11RealClientsTest() : desktop_(XSession::Options{.windowManagerName = GetParam().name}) {}

    void SetUp() override { ASSERT_TRUE(desktop_.ready()); }

    X11TestDesktop desktop_;
    Reads reads_{desktop_};
};

// Runs in three passes: start every client, find every window, then check identity, frame and move
// one window at a time. The vectors clients, pids and windows share one index throughout.
TEST_P(X11RealClientsTest, IdentityTitleFrameAndMovesOfRealClients) {
    const WindowManagerCase& wm = GetParam();
    auto& ax = reads_.ax();
    // This overload throws when the source is missing, so the test needs GTK 3's widget factory
    // installed. The entry is in place before any client starts.
    std::filesystem::copy_file("/usr/share/applications/gtk3-widget-factory.desktop",
                               desktop_.applicationFolder() / "gtk3-widget-factory.desktop");
    // GTK applications register on a session bus and only then name themselves.
    testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon is missing";
    // The literal is split because a hex escape takes in every hex digit that follows it: joined
    // up, the "e" would become part of the escape before it.
    const std::string snowman =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x80\x93 ok \xE2\x98\x83";
    // The lambdas that capture by reference use snowman and bus, which live until the end of the
    // test. The first entry also serves the minimise check at the end, so it should stay an
    // ordinary window that a tiling manager tiles.
    std::vector<RealClient> clients{
        {"xterm with a title beyond Latin-1 in a UTF-8 locale",
         [&](X11TestDesktop& d) { return d.startXterm(snowman, {}, {"LC_ALL=C.UTF-8"}); }, snowman,
         "x11.XTerm", "XTerm"},
        {"xterm with a Cyrillic title, which it writes in COMPOUND_TEXT's ISO 8859-5",
         [](X11TestDesktop& d) { return d.startXterm("Привет ct", {}, {"LC_ALL=C.UTF-8"}); }, "Привет ct",
         "x11.XTerm", "XTerm"},
        {"xterm with a title in COMPOUND_TEXT's JIS X 0208, GB 2312 and KS C 5601",
         [](X11TestDesktop& d) { return d.startXterm("日本語 中文标题 한국어", {}, {"LC_ALL=C.UTF-8"}); },
         "日本語 中文标题 한국어", "x11.XTerm", "XTerm"},
        {"xterm -bw 0",
         [](X11TestDesktop& d) {
             // The X border lies outside a window's width and height. Border widths 0 and 6 are
             // both tried, and for each the frame read must equal the one the server shows.
             return d.startXterm("bw 0", {"-bw", "0"});
         },
         "bw 0", "x11.XTerm", "XTerm"},
        {"xterm -bw 6",
         [](X11TestDesktop& d) {
             return d.startXterm("bw 6", {"-bw", "6"});
         },
         "bw 6", "x11.XTerm", "XTerm"},
        {"xeyes, without _NET_WM_PID", [](X11TestDesktop& d) { return d.startProgram("xeyes", {}); }, "xeyes",
         "x11.XEyes", "XEyes"},
        {"a GTK 3 application named by its window class's entry",
         [&](X11TestDesktop& d) {
             // The private bus lets the application register without touching the user's session,
             // and NO_AT_BRIDGE keeps GTK from starting its accessibility bridge.
             return d.startProgram("gtk3-widget-factory", {},
                                   {"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "NO_AT_BRIDGE=1"});
         },
         "gtk3-widget-factory", "org.gtk.WidgetFactory", "Widget Factory"},
        {"the test client with size steps",
         [](X11TestDesktop& d) {
             const auto pid = d.startClient("Stepper");
             // 410x305 is no whole number of 7x13 steps (58 x 7 = 406, 23 x 13 = 299), so the
             // window manager may settle on another size. The move below therefore keeps the size
             // the server shows, not the one asked for here.
             d.open(pid, {"Steps", Rect{300, 200, 410, 305}, {"increments=7x13"}});
             return pid;
         },
         "Steps", "x11.Stepper", "Stepper"},
        {"the test client, floating",
         [](X11TestDesktop& d) {
             // The i3 used here floats windows of this class. The true that ends this entry makes
             // the test expect its move to succeed even where wm.tiles is set.
             const auto pid = d.startClient("Floating");
             d.open(pid, {"Afloat", Rect{200, 150, 300, 200}});
             return pid;
         },
         "Afloat", "x11.Floating", "Floating", true},
    };
#ifdef QV_X_QT_CLIENT
    // Added last, and only in builds that define the client's path, so the other clients keep
    // their index and with it their target position.
    clients.push_back({"a Qt 6 window",
                       [](X11TestDesktop& d) {
                           // Qt's libraries keep allocations to the end, which leak checking would report.
                           return d.startProgram(QV_X_QT_CLIENT, {"Qt window"},
                                                 {"QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0"});
                       },
                       "Qt window", "x11.quorvane-x-qt-client", "quorvane_x_qt_client"});
#endif

    // Every client first: a tiling window manager lays the earlier ones out again as later ones come.
    std::vector<std::int32_t> pids;
    for (const auto& client : clients) pids.push_back(client.start(desktop_));
    // An element left at its default marks a window that was not found; the checking loop skips
    // it.
    std::vector<AccessibilityElement> windows(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(clients[i].what);
        ASSERT_NE(pids[i], 0);
        // A missing window is recorded without ending the test, so the other clients are still
        // checked.
        EXPECT_TRUE(desktop_.waitUntil(
            [&] {
                const auto found = desktop_.windowTitled(pids[i], clients[i].title);
                if (found) windows[i] = *found;
                return found.has_value();
            },
            20s))
            << "windows of process " << pids[i] << ": " << reads_.titlesOf(pids[i]);
    }
    desktop_.settle();

    for (std::size_t i = 0; i < clients.size(); ++i) {
        const RealClient& client = clients[i];
        SCOPED_TRACE(client.what);
        const AccessibilityElement& window = windows[i];
        if (window == AccessibilityElement{}) continue;
        // This must hold for xeyes as well, which sets no _NET_WM_PID, so that property cannot be
        // the only source of the answer.
        EXPECT_EQ(ax.pid(window), (ProcessIdentifierRead{AXError::success, pids[i]}));
        const auto application = reads_.application(pids[i]);
        ASSERT_TRUE(application.has_value());
        EXPECT_EQ(application->applicationIdentifier, client.identifier);
        EXPECT_EQ(application->localizedName, client.name);

        // The window number is the X window id, which lets the test ask the server for the frame
        // without going through the backend.
        const auto id = static_cast<xcb_window_t>(ax.windowNumber(window).windowNumber);
        EXPECT_TRUE(
            desktop_.waitUntil([&] { return reads_.frameOf(window) == desktop_.serverFrame(id); }, 3s))
            << "read " << reads_.frameOf(window).value_or(Rect{}).origin.x << ","
            << reads_.frameOf(window).value_or(Rect{}).origin.y << " "
            << reads_.frameOf(window).value_or(Rect{}).size.width << "x"
            << reads_.frameOf(window).value_or(Rect{}).size.height << ", the window manager's frame "
            << desktop_.serverFrame(id).value_or(Rect{}).origin.x << ","
            << desktop_.serverFrame(id).value_or(Rect{}).origin.y << " "
            << desktop_.serverFrame(id).value_or(Rect{}).size.width << "x"
            << desktop_.serverFrame(id).value_or(Rect{}).size.height;

        const auto before = desktop_.serverFrame(id);
        // Two empty frames would also compare equal in the wait above; this makes sure there was a
        // frame to compare.
        ASSERT_TRUE(before.has_value());
        // Gives each client a place of its own: the first goes to 80,60 and the fourth (i = 3) to
        // 230,150.
        const Point target{80.0 + 50 * static_cast<double>(i), 60.0 + 30 * static_cast<double>(i)};
        const Rect wanted(target, before->size);
        if (wm.tiles && !client.floats) {
            // The window manager keeps tiled windows where its layout puts them: the write fails.
            EXPECT_EQ(ax.setAttribute(window, attr::position, target), AXError::failure);
            EXPECT_EQ(desktop_.serverFrame(id), before);
            continue;
        }
        EXPECT_EQ(ax.setAttribute(window, attr::position, target), AXError::success);
        // The window manager may land the frame up to 3 pixels off, but what the backend reads
        // afterwards must equal the server's frame exactly.
        EXPECT_TRUE(desktop_.waitUntil([&] {
            const auto server = desktop_.serverFrame(id);
            return server && near(*server, wanted, 3);
        })) << "landed at "
            << desktop_.serverFrame(id).value_or(Rect{}).origin.x << ","
            << desktop_.serverFrame(id).value_or(Rect{}).origin.y << ", asked " << target.x << ","
            << target.y;
        EXPECT_TRUE(
            desktop_.waitUntil([&] { return reads_.frameOf(window) == desktop_.serverFrame(id); }, 3s));
    }

    // Minimising is there only where the window manager does it.
    const AccessibilityElement& first = windows.front();
    // The query itself succeeds under both window managers; only the answer in it differs.
    EXPECT_EQ(ax.isAttributeSettable(first, attr::minimized),
              (SettableCheck{AXError::success, wm.minimizes}));
    if (!wm.minimizes) {
        EXPECT_EQ(ax.setAttribute(first, attr::minimized, true), AXError::failure);
    }
}

INSTANTIATE_TEST_SUITE_P(X11, X11RealClientsTest,
                         ::testing::Values(WindowManagerCase{"openbox", false, true},
                                           WindowManagerCase{"i3", true, false}),
                         nameOf);

class X11OpenboxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(desktop_.ready()); }

    // A test client with one window, listed.
    std::pair<std::int32_t, AccessibilityElement> show(const std::string& className, const std::string& title,
                                                       Rect frame = {100, 100, 400, 300}) {
        const auto pid = desktop_.startClient(className);
        desktop_.open(pid, {title, frame});
        // A helper that returns a value cannot use ASSERT, so a window that never appears is
        // recorded here and the caller gets a default element.
        EXPECT_TRUE(desktop_.waitUntil([&] { return desktop_.windowTitled(pid, title).has_value(); }));
        return {pid, desktop_.windowTitled(pid, title).value_or(AccessibilityElement{})};
    }

    X11TestDesktop desktop_;
    Reads reads_{desktop_};
};

TEST_F(X11OpenboxTest, LongTitlesAreReadWholeUpToTheCapAndCutOnlyBetweenCharacters) {
    const auto [pid, window] = show("Editor", "Draft");
    const std::string euro = "\xE2\x82\xAC";
    // The sum is (cap - 4) + 3 + 1 = cap, so a title of exactly this length must come back uncut.
    const std::string whole = std::string(maximumWindowTextBytes - 4, 'a') + euro + "z";  // the cap's length
    ASSERT_TRUE(desktop_.command(pid, "title\tDraft\t" + whole));
    EXPECT_TRUE(desktop_.waitUntil([&] { return reads_.title(window) == whole; }))
        << reads_.title(window).value_or("").size() << " bytes read";

    std::string euros;
    for (int i = 0; i < 30'000; ++i) euros += euro;  // 90,000 bytes, far beyond the cap
    // The command's fields are separated by tabs: the window's present title, then the new one.
    // The present title is now the long one set above.
    ASSERT_TRUE(desktop_.command(pid, "title\t" + whole + "\t" + euros));
    // The earlier title starts with "a", so the first character shows that the new one has
    // arrived, however much of it was cut.
    ASSERT_TRUE(desktop_.waitUntil([&] { return reads_.title(window).value_or("").starts_with(euro); }));
    const std::string read = reads_.title(window).value_or("");
    // Three consecutive lengths pass these two bounds, and only one of them is a multiple of 3.
    // Were the cap 10, lengths 8, 9 and 10 would pass, and the remainder check would leave 9.
    EXPECT_GT(read.size(), maximumWindowTextBytes - euro.size());
    EXPECT_LE(read.size(), maximumWindowTextBytes);
    EXPECT_EQ(read.size() % euro.size(), 0u) << "cut inside a character";
    EXPECT_EQ(read, euros.substr(0, read.size()));
}

// A server that does not answer (here: grabbed by another client) is not an empty desktop.
TEST_F(X11OpenboxTest, ATimeOutReachesCallersAsAFailureNotAsAnEmptyDesktop) {
    const auto [pid, window] = show("Editor", "Draft");
    auto& applications = desktop_.desktop().applications();
    // A short time-out keeps the three reads under the grab from waiting long.
    ASSERT_EQ(reads_.ax().setMessagingTimeout(AccessibilityElement::systemWide(), 0.3), AXError::success);
    ASSERT_TRUE(reads_.application(pid).has_value());

    // While one client holds the grab, the X server handles no other client's requests. The
    // results are stored and compared only after the release, so no failed check can leave the
    // server grabbed.
    desktop_.grabServer(true);
    const auto running = applications.runningApplications();
    const auto front = applications.frontmostApplication();
    const auto onScreen = desktop_.desktop().windowList().onScreenWindows();
    desktop_.grabServer(false);
    EXPECT_EQ(running,
              (DesktopRead<std::vector<RunningApplication>>(Unexpected{DesktopReadError::noAnswer})));
    // An answer without an application in front would be a successful read holding nullopt; the
    // error has to stay distinct from that.
    EXPECT_EQ(front,
              (DesktopRead<std::optional<RunningApplication>>(Unexpected{DesktopReadError::noAnswer})));
    EXPECT_EQ(onScreen, (DesktopRead<std::vector<WindowListEntry>>(Unexpected{DesktopReadError::noAnswer})));

    // The failure must not last: once the grab is gone, the same reads work again.
    EXPECT_TRUE(reads_.application(pid).has_value());
    ASSERT_TRUE(applications.frontmostApplication().hasValue());
    ASSERT_TRUE(desktop_.desktop().windowList().onScreenWindows().hasValue());
}

// Listing one application's windows reads the facts of its own windows only, not of every window.
TEST_F(X11OpenboxTest, ListingOneApplicationsWindowsReadsOnlyItsOwn) {
    constexpr int others = 20;
    const auto [small, only] = show("Small", "Only");
    const auto big = desktop_.startClient("Big");
    for (int i = 0; i < others; ++i)
        desktop_.open(big, {"Big " + std::to_string(i), Rect{40.0 + 10 * i, 40, 300, 200}});
    ASSERT_TRUE(desktop_.waitUntil([&] { return desktop_.windowsOf(big).size() == others; }));
    // Lets the work of opening the windows finish first, so that it is not counted below.
    desktop_.settle();

    // Asking even one request for each of Big's 20 windows would reach the limit of 20 and fail
    // the comparison.
    const auto before = desktop_.desktop().requests();
    EXPECT_EQ(desktop_.windowsOf(small), AccessibilityElementList{only});
    EXPECT_LT(desktop_.desktop().requests() - before, static_cast<std::uint64_t>(others))
        << "fewer requests than the desktop has windows";
}

TEST(X11WindowManagerExitTest, AfterTheWindowManagerExitsNoApplicationIsListed) {
    X11TestDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    Reads reads(desktop);
    const auto pid = desktop.startClient("Editor");
    desktop.open(pid, {"Draft", Rect{100, 100, 400, 300}});
    // Seeing the application listed first gives the empty list at the end its meaning.
    ASSERT_TRUE(desktop.waitUntil([&] { return reads.application(pid).has_value(); }));

    ASSERT_TRUE(desktop.session().stopWindowManager());
    ASSERT_TRUE(desktop.waitUntil([&] { return !desktop.desktop().trust().isTrusted(false); }));
    // The window list follows the manager's exit by its events, which can come a moment after the check.
    desktop.waitUntil([&] {
        // The outcome of this wait is not checked, because the comparison below repeats the test
        // and prints what was read if it fails.
        const auto listed = desktop.desktop().applications().runningApplications();
        return listed.hasValue() && listed.value().empty();
    });
    // The list must be read successfully and be empty: a missing window manager is not reported as
    // a read error.
    EXPECT_EQ(desktop.desktop().applications().runningApplications(),
              (DesktopRead<std::vector<RunningApplication>>(std::vector<RunningApplication>{})));
    EXPECT_EQ(desktop.desktop().applications().frontmostApplication(),
              (DesktopRead<std::optional<RunningApplication>>(std::optional<RunningApplication>{})));
}

// xeyes sets the ICCCM input hint to false and offers no WM_TAKE_FOCUS, so no window manager makes it the
// active window. The backend says so up front, and a focus request for it fails at once instead of waiting
// out its deadline for an active window that never comes (which took a second each).
TEST(X11InputlessWindowTest, AWindowThatTakesNoInputCannotBeFocusedAndNothingWaitsForIt) {
    X11TestDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    auto& ax = desktop.desktop().accessibility();
    const std::int32_t eyes = desktop.startProgram("xeyes", {});
    const std::int32_t editor = desktop.startClient("Editor");
    desktop.open(editor, {"Draft", Rect{100, 100, 400, 300}});
    std::optional<AccessibilityElement> eyesWindow, editorWindow;
    ASSERT_TRUE(desktop.waitUntil([&] {
        eyesWindow = desktop.windowTitled(eyes, "xeyes");
        editorWindow = desktop.windowTitled(editor, "Draft");
        return eyesWindow && editorWindow;
    }));
    desktop.settle();

    // The query succeeds and answers no, so a caller can learn this without trying to focus the
    // window.
    EXPECT_EQ(ax.isAttributeSettable(*eyesWindow, attr::focused), (SettableCheck{AXError::success, false}));
    EXPECT_EQ(ax.isAttributeSettable(*eyesWindow, attr::main), (SettableCheck{AXError::success, false}));
    EXPECT_EQ(ax.isAttributeSettable(*editorWindow, attr::focused), (SettableCheck{AXError::success, true}));

    const AccessibilityElement application = AccessibilityElement::application(eyes);
    // Each way to the focus is tried: through the application, through the window and, last,
    // through activate(). Raising is the exception, since it changes only the stacking order and
    // needs no focus.
    EXPECT_EQ(ax.setAttribute(application, attr::frontmost, true), AXError::failure);
    EXPECT_EQ(ax.setAttribute(application, attr::focusedWindow, *eyesWindow), AXError::failure);
    EXPECT_EQ(ax.setAttribute(*eyesWindow, attr::focused, true), AXError::failure);
    EXPECT_EQ(ax.performAction(*eyesWindow, ax::action::raise), AXError::success) << "restacked only";
    EXPECT_FALSE(desktop.desktop().applications().activate(eyes));

    // The window that takes input is still focused as before.
    EXPECT_EQ(ax.setAttribute(AccessibilityElement::application(editor), attr::focusedWindow, *editorWindow),
              AXError::success);
}

}  // namespace
}  // namespace quorvane::x11test
