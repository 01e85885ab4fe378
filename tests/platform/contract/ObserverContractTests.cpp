/*
 * Checks what an accessibility observer reports, against each environment a backend supplies: the
 * notification for every listed change, silence after stopping or destruction, the results of
 * registering, and no reports about another application. A test starts applications through the
 * environment, registers notifications on an element, makes a change, and then lets waitUntil or
 * settle run the main thread before it looks at what was recorded. The changes are made through
 * the accessibility client or by the application itself, so both routes are covered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/contract/PlatformEnvironment.h"

namespace quorvane::contract {
namespace {

namespace attr = ax::attribute;
namespace note = ax::notification;

using Delivery = std::pair<AccessibilityElement, std::string>;

// An observer of one application that records every delivery.
class Recorder {
public:
    // The callback keeps this object's address, so a Recorder has to stay where it was built for
    // as long as its observer can deliver. The tests hold it as a local and do not move it.
    Recorder(AccessibilityClient& ax, std::int32_t pid) {
        auto created =
            ax.createObserver(pid, [this](const AccessibilityElement& element, std::string_view name) {
                // The name arrives as a view, so it is copied into a string that outlives the
                // callback.
                deliveries.emplace_back(element, std::string(name));
            });
        // EXPECT rather than ASSERT, because the fatal macros return a void expression, which a
        // constructor does not allow.
        EXPECT_EQ(created.error, AXError::success);
        observer = std::move(created.observer);
    }

    // Element and name must both match, so the right notification about the wrong window does not
    // count. receivedAny drops the element for tests that wait before they know which one to
    // expect.
    bool received(const AccessibilityElement& element, std::string_view name) const {
        return std::find(deliveries.begin(), deliveries.end(), Delivery{element, std::string(name)}) !=
               deliveries.end();
    }
    bool receivedAny(std::string_view name) const {
        return std::any_of(deliveries.begin(), deliveries.end(),
                           [&](const Delivery& d) { return d.second == name; });
    }

    std::unique_ptr<AccessibilityObserver> observer;
    std::vector<Delivery> deliveries;
};

// Every case gets an application of its own, so a window closed or minimised by one case cannot
// affect the next. The whole set of notifications is registered each time, and further deliveries
// caused by the same change are tolerated: only the expected pair has to turn up.
TEST_P(ObserverContract, DeliversEachNotification) {
    struct Case {
        std::string_view name;
        // Makes the change; returns the element the notification must name.
        std::function<AccessibilityElement(std::int32_t pid, const AccessibilityElement& window)> change;
    };
    const std::vector<Case> cases{
        {note::moved,
         [&](auto, const auto& window) {
             EXPECT_EQ(ax().setAttribute(window, attr::position, Point{300, 200}), AXError::success);
             return window;
         }},
        {note::resized,
         [&](auto, const auto& window) {
             EXPECT_EQ(ax().setAttribute(window, attr::size, Size{420, 310}), AXError::success);
             return window;
         }},
        {note::windowMiniaturized,
         [&](auto, const auto& window) {
             EXPECT_EQ(ax().setAttribute(window, attr::minimized, true), AXError::success);
             return window;
         }},
        {note::focusedWindowChanged,
         [&](auto pid, const auto& window) {
             // The focus is written on the application element, with the window as the value.
             const auto application = AccessibilityElement::application(pid);
             EXPECT_EQ(ax().setAttribute(application, attr::focusedWindow, window), AXError::success);
             return window;
         }},
        {note::elementDestroyed,
         [&](auto pid, const auto& window) {
             // The handle taken before the close is what the notification must name; by then a
             // lookup by title could no longer find the window.
             env().closeWindow(pid, "Main");
             return window;
         }},
        {note::windowCreated,
         [&](auto pid, const auto&) {
             env().openWindow(pid, {.title = "Fresh"});
             // Three windows are "Main", "Side" and "Fresh". Without the wait, windowTitled could
             // run before the new one is listed and record a failure. The notification may already
             // arrive during this wait, which is fine because the recorder keeps it.
             EXPECT_TRUE(env().waitUntil([&] { return windowsOf(pid).size() == 3; }));
             return windowTitled(pid, "Fresh");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pid = env().startApplication({"Editor", {{.title = "Main"}, {.title = "Side"}}});
        // "Side" opened last and has the focus, so focusing "Main" changes it.
        const auto window = windowTitled(pid, "Main");
        Recorder recorder(ax(), pid);
        const auto application = AccessibilityElement::application(pid);
        // These two are registered on the application: a window that does not exist yet has no
        // element to register on.
        for (const auto name : {note::windowCreated, note::focusedWindowChanged}) {
            EXPECT_EQ(recorder.observer->addNotification(application, name), AXError::success);
        }
        for (const auto name : {note::elementDestroyed, note::windowMiniaturized, note::windowDeminiaturized,
                                note::moved, note::resized}) {
            EXPECT_EQ(recorder.observer->addNotification(window, name), AXError::success);
        }
        // Announcements left over from the start are run and thrown away, so that only the change
        // below can satisfy the wait.
        env().settle();
        recorder.deliveries.clear();

        const auto expected = c.change(pid, window);
        EXPECT_TRUE(env().waitUntil([&] { return recorder.received(expected, c.name); }));
        // Stopping before the quit keeps the shutdown out of the recording, and settling
        // afterwards leaves nothing pending for the next case.
        recorder.observer->stop();
        env().quitApplication(pid);
        env().settle();
    }
}

TEST_P(ObserverContract, RestoringAMinimisedWindowIsAnnounced) {
    const auto pid = env().startApplication({"Editor", {{.title = "Main"}}});
    const auto window = windowTitled(pid, "Main");
    Recorder recorder(ax(), pid);
    for (const auto name : {note::windowMiniaturized, note::windowDeminiaturized}) {
        ASSERT_EQ(recorder.observer->addNotification(window, name), AXError::success);
    }
    ASSERT_EQ(ax().setAttribute(window, attr::minimized, true), AXError::success);
    // Restored only once the observer has seen it minimised: a desktop whose events lag behind may
    // report a quick minimise and restore as no change at all.
    ASSERT_TRUE(env().waitUntil([&] { return recorder.received(window, note::windowMiniaturized); }));
    // The read gives an empty optional when it fails, which is unequal to true, so a failed read
    // fails the test too.
    ASSERT_EQ(read<bool>(window, attr::minimized), true);

    ASSERT_EQ(ax().setAttribute(window, attr::minimized, false), AXError::success);
    EXPECT_TRUE(env().waitUntil([&] { return recorder.received(window, note::windowDeminiaturized); }));
}

TEST_P(ObserverContract, NothingArrivesAfterStop) {
    const auto pid = env().startApplication({"Editor", {{.title = "Main"}}});
    const auto window = windowTitled(pid, "Main");
    Recorder recorder(ax(), pid);
    ASSERT_EQ(recorder.observer->addNotification(window, note::moved), AXError::success);
    ASSERT_EQ(recorder.observer->addNotification(window, note::resized), AXError::success);

    // The changes are announced before the observer stops, and delivered after.
    ASSERT_EQ(ax().setAttribute(window, attr::position, Point{321, 123}), AXError::success);
    ASSERT_EQ(ax().setAttribute(window, attr::size, Size{333, 222}), AXError::success);
    // Stopping has to drop the two changes already announced as well as later ones. The move to
    // (10, 10) covers the later kind, and each settle gives a wrong delivery its chance to arrive.
    recorder.observer->stop();
    env().settle();
    ASSERT_EQ(ax().setAttribute(window, attr::position, Point{10, 10}), AXError::success);
    env().settle();

    EXPECT_TRUE(recorder.deliveries.empty());
}

TEST_P(ObserverContract, DestroyingTheObserverStopsIt) {
    const auto pid = env().startApplication({"Editor", {{.title = "Main"}}});
    const auto window = windowTitled(pid, "Main");
    // The counter is declared outside the block because the callback refers to it and the observer
    // dies at the block's end, with the move still undelivered.
    int calls = 0;
    {
        auto created =
            ax().createObserver(pid, [&](const AccessibilityElement&, std::string_view) { ++calls; });
        ASSERT_EQ(created.error, AXError::success);
        ASSERT_EQ(created.observer->addNotification(window, note::moved), AXError::success);
        ASSERT_EQ(ax().setAttribute(window, attr::position, Point{222, 111}), AXError::success);
    }
    env().settle();
    EXPECT_EQ(calls, 0);
}

TEST_P(ObserverContract, RegistrationResults) {
    const auto pid = env().startApplication({"Editor", {{.title = "Main"}, {.title = "Gone"}}});
    const auto other = env().startApplication({"Viewer", {{.title = "Photo"}}});
    const auto window = windowTitled(pid, "Main");
    const auto gone = windowTitled(pid, "Gone");
    env().closeWindow(pid, "Gone");
    // The handle to "Gone" was taken while the window was open. Waiting until one window is left
    // makes sure that it now names a closed one.
    ASSERT_TRUE(env().waitUntil([&] { return windowsOf(pid).size() == 1; }));
    Recorder recorder(ax(), pid);
    auto& observer = *recorder.observer;

    EXPECT_EQ(observer.addNotification(window, note::moved), AXError::success);
    // A registration is the pair of element and name: adding it twice, or removing it twice, has
    // its own error.
    EXPECT_EQ(observer.addNotification(window, note::moved), AXError::notificationAlreadyRegistered);
    EXPECT_EQ(observer.removeNotification(window, note::moved), AXError::success);
    EXPECT_EQ(observer.removeNotification(window, note::moved), AXError::notificationNotRegistered);
    EXPECT_EQ(observer.addNotification(gone, note::moved), AXError::invalidUIElement);
    EXPECT_EQ(observer.addNotification(window, "AXNoSuchNotification"), AXError::notificationUnsupported);
    // The contract fixes only that this is refused and leaves the error code to the backend.
    EXPECT_NE(observer.addNotification(windowTitled(other, "Photo"), note::moved), AXError::success)
        << "another process's window";
}

TEST_P(ObserverContract, OnlyTheObservedApplicationsWindowsAreReported) {
    const auto pid = env().startApplication({"Editor", {{.title = "Main"}}});
    const auto other = env().startApplication({"Viewer", {{.title = "Photo"}}});
    Recorder recorder(ax(), pid);
    ASSERT_EQ(recorder.observer->addNotification(AccessibilityElement::application(pid), note::windowCreated),
              AXError::success);

    // The other application's window opens first, so the wait for "Notes" and the settle after it
    // give a stray report of "Album" time to show up as a second delivery.
    env().openWindow(other, {.title = "Album"});
    env().openWindow(pid, {.title = "Notes"});
    ASSERT_TRUE(env().waitUntil([&] { return recorder.receivedAny(note::windowCreated); }));
    env().settle();

    ASSERT_EQ(recorder.deliveries.size(), 1u);
    EXPECT_EQ(recorder.deliveries[0].first, windowTitled(pid, "Notes"));
}

}  // namespace
}  // namespace quorvane::contract
