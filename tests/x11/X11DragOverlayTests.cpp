/*
 * Three tests run the X backends against a real server, each on its own X11TestDesktop. The first
 * sends pointer and key input with xdotool and checks the events a monitor collects, the second
 * reads the server's window tree around restack calls, and the third captures an xterm and then
 * what lies behind it and compares the middle pixel. Input, window mapping and captures complete
 * at their own pace, so the tests go through waitUntil or settle before they judge a result.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "X11TestSupport.h"
#include "async/TaskHandle.h"
#include "platform/sim/SimScreenListing.h"
#include "platform/x11/SystemGlobalInput.h"
#include "platform/x11/SystemOverlayStacking.h"
#include "platform/x11/SystemWindowImages.h"
#include "platform/x11/X11Desktop.h"

// The X backends of the layout drag and the snapshot animation: desktop-wide input, overlay stacking and
// window images, on a real server under openbox (and xcompmgr where images need it).
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;
using InputKind = GlobalInputEvent::Kind;

std::unique_ptr<SystemGlobalInput> connectInput(X11TestDesktop& desktop) {
    return SystemGlobalInput::connect(desktop.main(), desktop.session().display(),
                                      desktop.desktop().pointer(), static_cast<std::int32_t>(::getpid()),
                                      2000ms);
}

// Keeps a task's answer for the test to wait on.
template <class T>
Task<void> store(Task<T> task, std::optional<T>& out) {
    // The coroutine owns the task but only refers to `out`, so the optional must outlive the
    // spawned coroutine. It stays empty until the task finishes, which is what the tests poll with
    // has_value().
    out = co_await std::move(task);
}

bool xdotool(X11TestDesktop& desktop, const std::vector<std::string>& arguments) {
    return desktop.run("xdotool", arguments);
}

// The client window number of the window titled so, from the window list.
std::optional<WindowListEntry> listed(X11TestDesktop& desktop, std::int32_t pid) {
    // The match is on the process identifier, and the whole entry is returned because callers need
    // its bounds as well as its number. If a process has several windows, the last one in the list
    // wins, as the loop does not break.
    std::optional<WindowListEntry> found;
    desktop.waitUntil([&] {
        desktop.settle();
        const auto windows = desktop.desktop().windowList().onScreenWindows();
        // A list that cannot be read counts as "not yet" and is tried again. When the wait runs
        // out the result is simply empty, so callers assert it.
        if (!windows) return false;
        for (const WindowListEntry& entry : *windows)
            if (entry.processIdentifier == pid) found = entry;
        return found.has_value();
    });
    return found;
}

TEST(X11GlobalInput, ReportsPressesDragsAndReleasesAndOnlyWhetherAKeyIsEscape) {
    X11TestDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    const auto input = connectInput(desktop);
    ASSERT_TRUE(input);
    // The callback keeps a reference to this vector, so it is declared before the subscription and
    // is destroyed after it.
    std::vector<GlobalInputEvent> events;
    EventSubscription pointer =
        input->monitorInput(GlobalInputMask::leftDown | GlobalInputMask::leftUp |
                                GlobalInputMask::leftDragged | GlobalInputMask::keyDown,
                            [&events](const GlobalInputEvent& event) { events.push_back(event); });
    // Looks at everything gathered since the last clear(), so an old event would satisfy a later
    // wait; the vector is cleared between phases for that reason.
    const auto seen = [&events](InputKind kind) {
        return std::any_of(events.begin(), events.end(),
                           [kind](const GlobalInputEvent& e) { return e.kind == kind; });
    };

    ASSERT_TRUE(xdotool(desktop, {"mousemove", "100", "120"}));
    // The server keeps the button state, so the press here and the release from a later xdotool
    // run enclose one drag.
    ASSERT_TRUE(xdotool(desktop, {"mousedown", "1"}));
    ASSERT_TRUE(desktop.waitUntil([&] { return seen(InputKind::leftDown); }));
    EXPECT_FALSE(seen(InputKind::leftDragged)) << "no motion before the drag";
    // A relative move, as a real mouse makes: an absolute one warps the pointer and makes no raw motion.
    ASSERT_TRUE(xdotool(desktop, {"mousemove_relative", "--", "200", "100"}));
    ASSERT_TRUE(desktop.waitUntil([&] { return seen(InputKind::leftDragged); }));
    ASSERT_TRUE(xdotool(desktop, {"mouseup", "1"}));
    ASSERT_TRUE(desktop.waitUntil([&] { return seen(InputKind::leftUp); }));
    // The mask leaves out plain motion, so the first event is the press and not the move before
    // it. The drag adds 200 and 100 to the start: (100 + 200, 120 + 100) gives the release at
    // (300, 220).
    EXPECT_EQ(events.front().location, (Point{100, 120}));
    EXPECT_EQ(events.back().location, (Point{300, 220}));
    // This test opens no window, so no event may be marked as falling in one of the process's own.
    for (const GlobalInputEvent& event : events) EXPECT_FALSE(event.inOwnWindow);

    // Motion with the button up is not watched.
    events.clear();
    ASSERT_TRUE(xdotool(desktop, {"mousemove_relative", "--", "100", "80"}));
    // The key follows the motion, so by the time both key presses have arrived a drag reported for
    // that motion should be in the list too. That gives the absence check below something to stand
    // on.
    ASSERT_TRUE(xdotool(desktop, {"key", "a"}));
    ASSERT_TRUE(desktop.waitUntil([&] { return seen(InputKind::keyDown); }));
    ASSERT_TRUE(xdotool(desktop, {"key", "Escape"}));
    ASSERT_TRUE(desktop.waitUntil([&] { return events.size() >= 2; }));
    EXPECT_FALSE(seen(InputKind::leftDragged));
    // Exactly two: the mask asks for key presses and not for releases. The assertion also guards
    // the indexing that follows.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_FALSE(events[0].isEscape);
    EXPECT_TRUE(events[1].isEscape);

    // Once the subscription ends nothing more arrives.
    pointer.cancel();
    events.clear();
    ASSERT_TRUE(xdotool(desktop, {"key", "Escape"}));
    // No event is expected, so there is no condition to wait for; settling gives a stray one the
    // chance to arrive before the check.
    desktop.settle();
    EXPECT_TRUE(events.empty());
}

TEST(X11OverlayStacking, PutsAnOverlayBetweenTwoWindowFramesAndIgnoresAVanishedWindow) {
    X11TestDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    const std::int32_t lower = desktop.startXterm("Lower");
    const std::int32_t upper = desktop.startXterm("Upper");
    ASSERT_NE(lower, 0);
    ASSERT_NE(upper, 0);
    const auto upperWindow = listed(desktop, upper);
    ASSERT_TRUE(upperWindow);

    // An override-redirect overlay of our own, as the ghost panels are.
    xcb_connection_t* connection = xcb_connect(desktop.session().display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t overlay = xcb_generate_id(connection);
    // The single value is override_redirect set to true. The window manager then leaves the window
    // unframed, so it stays a direct child of the root, a sibling of the frames it is compared
    // with.
    const std::uint32_t values[] = {1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, overlay, screen->root, 10, 10, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, overlay);
    // xcb buffers requests. Without the flush the server might not know the window yet when the
    // restack names it from elsewhere.
    xcb_flush(connection);
    desktop.settle();

    // Gives the position among the root's children, which the server lists from bottom to top. The
    // window manager puts a client inside a frame, so a child matches if it is the window or
    // directly holds it; -1 means neither was found. With root children [A, overlay, frame] and
    // the client in the frame, the overlay is at 1 and the client at 2.
    const auto stackingIndex = [&](xcb_window_t window) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        int index = -1;
        for (int i = 0; i < count; ++i) {
            xcb_query_tree_reply_t* inner =
                xcb_query_tree_reply(connection, xcb_query_tree(connection, children[i]), nullptr);
            bool holds = children[i] == window;
            // A child may be destroyed between the two queries; its reply is then null and only
            // its own number is compared.
            if (inner != nullptr) {
                const xcb_window_t* grand = xcb_query_tree_children(inner);
                for (int j = 0; j < xcb_query_tree_children_length(inner); ++j)
                    holds = holds || grand[j] == window;
                std::free(inner);
            }
            if (holds) index = i;
        }
        // `children` points into this reply, so it can be freed only after the loop. xcb leaves
        // freeing replies to the caller.
        std::free(tree);
        return index;
    };
    SystemOverlayStacking& stacking = desktop.desktop().overlayStacking();
    stacking.restack(overlay, upperWindow->number, false);
    xcb_flush(connection);
    desktop.settle();
    EXPECT_EQ(stackingIndex(overlay) + 1, stackingIndex(upperWindow->number)) << "directly below the frame";
    stacking.restack(overlay, upperWindow->number, true);
    desktop.settle();
    EXPECT_EQ(stackingIndex(overlay), stackingIndex(upperWindow->number) + 1) << "directly above the frame";
    // Taken while the overlay sits directly above the frame, so an unchanged index shows that the
    // last request did not move it.
    const int before = stackingIndex(overlay);
    stacking.restack(overlay, 0x3fffff, false);
    desktop.settle();
    EXPECT_EQ(stackingIndex(overlay), before) << "a window that does not exist changes nothing";
    // Closing the connection also destroys the overlay, as the server frees a client's windows
    // when it leaves.
    xcb_disconnect(connection);
}

TEST(X11WindowImages, ImagesNeedACompositingManagerAndThenReadTheWindowWhole) {
    X11TestDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    // The simulated listing supplies the one screen that capturableContent() must report back as
    // its display further down. It is declared before `images`, which is made from it, and so
    // outlives it.
    SimScreenListing screens{{PlatformScreen{.number = std::nullopt,
                                             .name = "Main",
                                             .frame = Rect(0, 0, 1280, 800),
                                             .visibleFrame = Rect(0, 0, 1280, 800),
                                             .maximumRefreshRate = 60}}};
    const auto images = desktop.desktop().makeWindowImages(screens);
    const std::int32_t xterm = desktop.startXterm("Captured", {"-bg", "#2050a0"});
    ASSERT_NE(xterm, 0);
    const auto window = listed(desktop, xterm);
    ASSERT_TRUE(window);
    // This has to be checked before xcompmgr starts. The same object must then notice the manager
    // by itself, since it is not made again.
    EXPECT_FALSE(images->hasCaptureAccess()) << "no compositing manager yet";

    ASSERT_NE(desktop.startProgram("xcompmgr", {}), 0);
    ASSERT_TRUE(desktop.waitUntil([&] { return images->hasCaptureAccess(); }));
    desktop.settle();

    // Two layers: the optional tells whether the task has answered, the Expected inside whether it
    // succeeded. Hence has_value() in the wait and a test of *content after it.
    std::optional<Expected<CapturableContent, WindowImageCaptureError>> content;
    spawn(desktop.main(), store(images->capturableContent(), content));
    ASSERT_TRUE(desktop.waitUntil([&] { return content.has_value(); }));
    ASSERT_TRUE(*content) << "capture error " << static_cast<int>(content->error());
    EXPECT_EQ((*content)->displays, (std::vector<Rect>{Rect(0, 0, 1280, 800)}));

    // The window's own size is requested, so one image pixel stands for one window pixel and a row
    // is `width` pixels long.
    const int width = static_cast<int>(window->bounds.size.width);
    const int height = static_cast<int>(window->bounds.size.height);
    const auto started = std::chrono::steady_clock::now();
    std::optional<Expected<WindowImage, WindowImageCaptureError>> image;
    spawn(desktop.main(), store(images->captureWindow(window->number, width, height), image));
    ASSERT_TRUE(desktop.waitUntil([&] { return image.has_value(); }));
    ASSERT_TRUE(*image) << "capture error " << static_cast<int>(image->error());
    EXPECT_EQ((*image)->width, width);
    EXPECT_EQ((*image)->height, height);
    // The xterm's blue background, read from the middle of the window.
    const std::uint32_t middle = (*image)->pixels[static_cast<std::size_t>(height / 2) * width + width / 2];
    // Rows lie one after another: for 400 by 300 the index is 150 * 400 + 200 = 60200. The mask
    // drops the top byte, so only the colour is compared with the -bg value given to xterm.
    EXPECT_EQ(middle & 0xFFFFFFu, 0x2050a0u);

    std::optional<Expected<WindowImage, WindowImageCaptureError>> background;
    std::vector<std::uint32_t> excluded{window->number};
    spawn(desktop.main(),
          store(images->captureBackground(window->bounds, std::move(excluded), width, height), background));
    ASSERT_TRUE(desktop.waitUntil([&] { return background.has_value(); }));
    ASSERT_TRUE(*background) << "capture error " << static_cast<int>(background->error());
    // The background covers the same rectangle at the same size, so this index is the spot that
    // was blue in the window's image.
    const std::uint32_t behind =
        (*background)->pixels[static_cast<std::size_t>(height / 2) * width + width / 2];
    EXPECT_NE(behind & 0xFFFFFFu, 0x2050a0u) << "the moving window is left out of the background";
    // The time spans both captures and the waits between them. It is recorded and printed but has
    // no limit to meet.
    const auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    RecordProperty("capture_ms", std::to_string(elapsed.count()));
    RecordProperty("capture_bytes", std::to_string((*image)->byteCount() + (*background)->byteCount()));
    std::printf("one window and its background: %.1f ms, %zu bytes\n", elapsed.count(),
                (*image)->byteCount() + (*background)->byteCount());
}

}  // namespace
}  // namespace quorvane::x11test
