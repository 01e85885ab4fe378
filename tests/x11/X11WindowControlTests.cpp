/*
 * Drives window control services against a live X11 desktop and checks both what they report and
 * where the windows end up. The base fixture starts client programs, turns their windows into
 * descriptors, and hands those to a control service and a visibility service that work through the
 * same accessibility client. A derived fixture adds a controller on top of that control service
 * and waits for the outcome it logs. Since windows change asynchronously, the helpers poll or
 * settle before they read anything. The last test leaves the services aside and follows screen
 * capture access as a selection gains and loses its owner.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "async/SystemClock.h"
#include "async/SystemThreadSleeper.h"
#include "async/ThreadBackgroundPool.h"
#include "platform/AccessibilityNames.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/sim/SimReduceMotion.h"
#include "platform/sim/SimScreenListing.h"
#include "windows/AXEnhancedUserInterfaceLeaseCoordinator.h"
#include "windows/WindowControlController.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameReading.h"
#include "windows/WindowVisibilityService.h"

// Window control, visibility and focus against a real server and window manager, in real time.
namespace quorvane::x11test {
namespace {

namespace attr = ax::attribute;

// GoogleTest builds a new fixture object for each test, so clients, leases and services are not
// carried over from one test to the next.
class X11WindowControlTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a desktop that
    // did not come up.
    void SetUp() override { ASSERT_TRUE(desktop_.ready()); }

    AccessibilityClient& ax() { return desktop_.desktop().accessibility(); }

    // The descriptor of a window titled so, as discovery would make it.
    WindowDescriptor windowOf(std::int32_t pid, const std::string& title) {
        // This helper returns a value, so it can't use the ASSERT macros, which need a void
        // function. A timeout is recorded as a failure and the code goes on, which is why the
        // lookup below falls back to an empty element.
        EXPECT_TRUE(desktop_.waitUntil([&] { return desktop_.windowTitled(pid, title).has_value(); }));
        desktop_.settle();
        const AccessibilityElement element =
            desktop_.windowTitled(pid, title).value_or(AccessibilityElement{});
        WindowDescriptor window;
        // The id pairs the process with the element's hash, and the controller tests look the
        // window up by it in the busy set.
        window.id = {pid, element.hash()};
        window.accessibilityElement = {element};
        window.processIdentifier = pid;
        window.applicationName = title;
        window.title = title;
        window.role = "AXWindow";
        window.subrole = "AXStandardWindow";
        return window;
    }
    // Each call starts a process of its own, so two calls give windows of two applications. A test
    // that needs two windows in one application has to call startClient once and open twice.
    WindowDescriptor client(const std::string& title, Rect frame = {100, 100, 400, 300},
                            const std::string& className = "Editor") {
        const std::int32_t pid = desktop_.startClient(className);
        EXPECT_TRUE(desktop_.open(pid, {title, frame}).has_value());
        return windowOf(pid, title);
    }
    // Position and size are two separate reads, so the frame is only meaningful once the window
    // has stopped moving. If either read does not hold the expected type, the result is empty
    // rather than half a frame.
    std::optional<Rect> frameOf(const WindowDescriptor& window) {
        const AttributeRead position =
            ax().copyAttribute(window.accessibilityElement.rawValue, attr::position);
        const AttributeRead size = ax().copyAttribute(window.accessibilityElement.rawValue, attr::size);
        if (!position.get<Point>() || !size.get<Size>()) return std::nullopt;
        return Rect(*position.get<Point>(), *size.get<Size>());
    }
    static WindowFrameRequest request(const WindowDescriptor& window, Rect target) {
        WindowFrameRequest made;
        made.window = window;
        made.frame = {target.origin.x, target.origin.y, target.size.width, target.size.height};
        return made;
    }

    // Members are built in this order and destroyed in reverse. The desktop comes first because
    // the leases and both services take its accessibility client, and the clock, sleeper and id
    // generator come before the services that receive their addresses.
    X11TestDesktop desktop_;
    SystemClock clock_;
    SystemThreadSleeper sleeper_;
    SystemUuidGenerator uuids_;
    std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> leases_ =
        AXEnhancedUserInterfaceLeaseCoordinator::create(desktop_.desktop().accessibility());
    WindowControlService service_{leases_,
                                  {&desktop_.desktop().accessibility(), &clock_, &sleeper_, &uuids_}};
    SystemWindowVisibilityAccessibilityClient visibilityClient_{desktop_.desktop().accessibility()};
    WindowVisibilityService visibility_{visibilityClient_, 0.08, 0.6, {&clock_, &sleeper_, &uuids_}};
};

TEST_F(X11WindowControlTest, AnXtermRestoredToAnOddSizePassesAtItsCharacterCellStep) {
    const std::int32_t pid = desktop_.startXterm("Cells");
    const WindowDescriptor xterm = windowOf(pid, "Cells");
    // A failed read gives a zero rectangle here, so the target below would be only 20 by 7 and the
    // restore would be tried with that.
    const Rect before = frameOf(xterm).value_or(Rect());
    // Half a character cell more than it has: the terminal keeps whole cells.
    const Rect target(150, 120, before.size.width + 20, before.size.height + 7);
    const WindowControlResult result = service_.restoreFrame(
        xterm, [] { return true; }, target);
    EXPECT_TRUE(result.succeeded) << result.steps.back().message;
    // The wording is checked as well as success, because success alone would not tell this verdict
    // from an ordinary pass.
    const std::string& verdict = result.steps.back().message;
    // The terminal stops a few points short in height: accepted at its size step, not within three points.
    EXPECT_TRUE(verdict.starts_with("passed at the app's size step, observed ")) << verdict;
    // The service shares this coordinator, so the test can see that no lease state remains for the
    // process once the restore has returned.
    EXPECT_EQ(leases_->state(pid), std::nullopt);
}

TEST_F(X11WindowControlTest, AClientRefusingResizesFailsWithTheFrameItKept) {
    const WindowDescriptor stiff = client("Stiff");
    // The command names the window by title after a tab. It is sent once the window is open at 400
    // by 300, so the 640 by 480 asked for below is a real change of size.
    ASSERT_TRUE(desktop_.command(stiff.processIdentifier, "refuse-resize\tStiff"));
    const WindowControlResult result = service_.restoreFrame(
        stiff, [] { return true; }, Rect(120, 110, 640, 480));
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.steps.back().message.starts_with("failed, observed ")) << result.steps.back().message;
    ASSERT_TRUE(result.frameWriteEvidence.has_value());
    // Shows that the failure came after a size write was tried, not from giving up before one.
    EXPECT_TRUE(result.frameWriteEvidence->sizeWriteAttempted);
}

TEST_F(X11WindowControlTest, DirectAndAnimatedBatchesOfThreeApplicationsLandWithinThreePoints) {
    const std::vector<WindowDescriptor> windows{client("North", {50, 50, 300, 200}, "North"),
                                                client("South", {400, 50, 300, 200}, "South"),
                                                client("West", {50, 350, 300, 200}, "West")};
    // The second pass starts where the first left the windows. The first window goes to 80,140
    // directly, then to 100,160 animated, so the different shift gives the animated pass a
    // distance to cover. The size stays 320 by 240 in both.
    for (const bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "direct");
        const double shift = animated ? 40 : 20;
        std::vector<WindowFrameRequest> requests;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            // The step of 320 equals the width, so the targets touch without overlapping: in the
            // direct pass the first spans 80 to 400 and the second starts at 400.
            requests.push_back(request(windows[i], Rect(60 + 320 * i + shift, 120 + shift, 320, 240)));
        }
        const auto results = service_.applyFrames(requests, animated, 60, true, [] { return true; });
        ASSERT_EQ(results.size(), 3u);
        for (std::size_t i = 0; i < windows.size(); ++i) {
            EXPECT_TRUE(results[i].succeeded) << summary(results[i]);
            // The frame is read back from the window itself, so a result that claims success is
            // checked against where the window really is. Results are matched to windows by index,
            // in the order of the requests.
            const auto frame = frameOf(windows[i]);
            ASSERT_TRUE(frame.has_value());
            EXPECT_NEAR(frame->origin.x, requests[i].frame.x, 3);
            EXPECT_NEAR(frame->origin.y, requests[i].frame.y, 3);
            EXPECT_NEAR(frame->size.width, requests[i].frame.width, 3);
            EXPECT_NEAR(frame->size.height, requests[i].frame.height, 3);
        }
    }
}

TEST_F(X11WindowControlTest, MinimiseAndRestoreAreVerifiedAndAClientExitingMidBatchDoesNotStopIt) {
    const std::vector<WindowDescriptor> windows{client("First", {50, 50, 300, 200}, "First"),
                                                client("Second", {400, 50, 300, 200}, "Second"),
                                                client("Third", {50, 350, 300, 200}, "Third")};
    // One lease serves the whole batch, and the test never cancels it, so a failed entry can't be
    // put down to cancellation.
    GeometryWriteLease cancellation;
    std::vector<WindowVisibilityResult> results;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (i == 1) {
            ASSERT_EQ(::kill(windows[1].processIdentifier, SIGKILL), 0);
            // Waiting for the exit makes sure the second minimise meets a process that is already
            // gone, not one still dying. The first window has been handled by then and the third
            // is still to come.
            ASSERT_TRUE(desktop_.process(windows[1].processIdentifier)->waitForExit(5s));
        }
        results.push_back(visibility_.minimize(windows[i], cancellation, nullptr, nullptr));
    }
    EXPECT_EQ(results[0].outcome, WindowVisibilityOutcome::changed);
    EXPECT_EQ(results[1].outcome, WindowVisibilityOutcome::failed);
    ASSERT_FALSE(results[1].steps.empty());
    EXPECT_EQ(results[1].steps[0].axErrorCode, -25202);
    EXPECT_EQ(results[2].outcome, WindowVisibilityOutcome::changed);

    // The third window is used because its client is still alive and it was minimised after the
    // kill.
    const WindowVisibilityResult restored = visibility_.restore(windows[2]);
    EXPECT_EQ(restored.outcome, WindowVisibilityOutcome::changed);
    EXPECT_EQ(restored.finalMinimizedState, false);
}

TEST_F(X11WindowControlTest, FocusingAnotherWindowOfTheApplicationVerifiesIt) {
    const std::int32_t pid = desktop_.startClient("Editor");
    ASSERT_TRUE(desktop_.open(pid, {"Back", Rect(50, 50, 300, 200)}).has_value());
    ASSERT_TRUE(desktop_.open(pid, {"Front", Rect(200, 150, 300, 200)}).has_value());
    const WindowDescriptor back = windowOf(pid, "Back");
    // The time is taken before the activation, and both it and the activation's outcome are passed
    // to the focus call, so the order of these three lines matters.
    const WallTime start = clock_.wallNow();
    const bool activated = desktop_.desktop().applications().activate(pid);
    const WindowControlResult result = service_.focus(back, activated, start, nullptr);
    EXPECT_TRUE(result.succeeded) << summary(result);
    // Fatal, because the next line indexes the sixth of the seven steps.
    ASSERT_EQ(result.steps.size(), 7u);
    EXPECT_EQ(result.steps[5].message, "selected window is focused");
}

// The proof actions as the inspector runs them: the window control controller's round trip and focus,
// each ending in one result of its log.
class X11WindowProofTest : public X11WindowControlTest {
protected:
    // Runs `proof` on the window and returns the result it recorded.
    std::optional<WindowControlResult> prove(const WindowDescriptor& window, bool roundTrip) {
        // The log keeps earlier results, so a new one is recognised by growth. In a test that
        // proves twice, the second call starts with a count of 1 and waits for 2.
        const std::size_t before = controller_->results().get().size();
        if (roundTrip)
            controller_->frameRoundTrip(window);
        else
            controller_->focus(window);
        // Checked before any waiting, since the id leaves the busy set when the proof is over.
        EXPECT_TRUE(controller_->busyWindowIDs().get().contains(window.id));
        EXPECT_TRUE(desktop_.waitUntil([&] { return controller_->results().get().size() > before; }, 30s));
        EXPECT_TRUE(desktop_.waitUntil([&] { return controller_->busyWindowIDs().get().empty(); }));
        // After a timeout the last entry would belong to an earlier proof, or not exist at all, so
        // nothing is returned.
        if (controller_->results().get().size() == before) return std::nullopt;
        return controller_->results().get().back();
    }

    // The controller's initialiser below takes the addresses of these members, so they must be
    // declared before it. Destruction runs in reverse, and the fixture lets go of its controller
    // before they go away.
    ThreadBackgroundPool pool_{2};
    SimScreenListing screens_{{PlatformScreen{.number = 1,
                                              .name = "Main",
                                              .frame = Rect(0, 0, 1280, 800),
                                              .visibleFrame = Rect(0, 0, 1280, 800),
                                              .maximumRefreshRate = 60}}};
    SimReduceMotion reduceMotion_;
    std::shared_ptr<GeometryWriteLease> lease_ = std::make_shared<GeometryWriteLease>();
    std::shared_ptr<WindowControlController> controller_ = [this] {
        auto controller = WindowControlController::create(
            service_, nullptr,
            [this](std::vector<WindowDescriptor> windows) {
                return readWindowFrames(pool_, desktop_.desktop().accessibility(), std::move(windows));
            },
            {.main = &desktop_.main(),
             .pool = &pool_,
             .applications = &desktop_.desktop().applications(),
             .clock = &clock_,
             .uuids = &uuids_,
             .screens = &screens_,
             .reduceMotion = &reduceMotion_,
             .defaults = nullptr,
             .captureAccess = [] { return false; }});
        // Every request for a lease gets the same object, which the fixture keeps alive.
        controller->setCommandLease([this] { return lease_; });
        return controller;
    }();
};

TEST_F(X11WindowProofTest, AnXtermRoundTripPassesAndComesBackAndItsFocusProofPasses) {
    const std::int32_t pid = desktop_.startXterm("Proof");
    const WindowDescriptor xterm = windowOf(pid, "Proof");
    const Rect before = frameOf(xterm).value_or(Rect());
    const auto roundTrip = prove(xterm, true);
    ASSERT_TRUE(roundTrip.has_value());
    EXPECT_TRUE(roundTrip->succeeded) << summary(*roundTrip);
    EXPECT_TRUE(summary(*roundTrip).starts_with("Passed · ")) << summary(*roundTrip);
    EXPECT_NE(summary(*roundTrip).find(" · Frame round-trip · "), std::string::npos);
    // Lets the window come to rest before it is compared with its starting frame, as the two reads
    // in frameOf are not taken together.
    desktop_.settle();
    const Rect after = frameOf(xterm).value_or(Rect());
    EXPECT_LE(std::abs(after.origin.x - before.origin.x), 3) << after.origin.x;
    EXPECT_LE(std::abs(after.origin.y - before.origin.y), 3) << after.origin.y;
    EXPECT_LE(std::abs(after.size.width - before.size.width), 3) << after.size.width;

    const auto focus = prove(xterm, false);
    ASSERT_TRUE(focus.has_value());
    EXPECT_EQ(focus->operation, WindowControlOperation::focus);
    EXPECT_TRUE(focus->succeeded) << summary(*focus);
}

TEST_F(X11WindowProofTest, AClientRefusingResizesFailsItsRoundTripWithSteps) {
    const WindowDescriptor stiff = client("Stiff proof", Rect(200, 150, 500, 400));
    ASSERT_TRUE(desktop_.command(stiff.processIdentifier, "refuse-resize\tStiff proof"));
    const auto result = prove(stiff, true);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->succeeded);
    EXPECT_TRUE(summary(*result).starts_with("Failed · ")) << summary(*result);
    EXPECT_FALSE(result->steps.empty());
}

TEST_F(X11WindowControlTest, CaptureAccessFollowsTheCompositingManagersSelection) {
    ScreenCaptureAccessChecking& capture = desktop_.desktop().screenCapture();
    EXPECT_FALSE(capture.preflight());

    // A stand-in compositing manager: a window of its own connection owns the screen's selection.
    int screen = 0;
    xcb_connection_t* manager = xcb_connect(desktop_.session().display().c_str(), &screen);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked for
    // before the connection is used.
    ASSERT_EQ(xcb_connection_has_error(manager), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(manager)).data->root;
    const xcb_window_t owner = xcb_generate_id(manager);
    // An input-only window of one pixel is enough, as it is never mapped and exists only to own
    // the selection.
    xcb_create_window(manager, XCB_COPY_FROM_PARENT, owner, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // The selection is named per screen, with the number xcb_connect filled in: screen 0 gives
    // _NET_WM_CM_S0.
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    // The 0 for only-if-exists makes the server create the atom if nobody has used the name yet.
    // The reply is allocated by the library and freed by the caller.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        manager, xcb_intern_atom(manager, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(manager, owner, atom->atom, XCB_CURRENT_TIME);
    free(atom);
    // Asking for a reply flushes the queued requests, and the server handles one connection's
    // requests in order, so the selection has its owner once this returns. Without it, the check
    // below, made from elsewhere, could come too early.
    free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));
    EXPECT_TRUE(capture.preflight());

    xcb_disconnect(manager);
    // Closing the connection destroys the owner window, and the selection is then unowned. The
    // server does this in its own time, so the loss is polled for, unlike the gain above.
    EXPECT_TRUE(desktop_.waitUntil([&] { return !capture.preflight(); }));
}

}  // namespace
}  // namespace quorvane::x11test
