/*
 * Runs one set of expectations about accessibility elements against whichever platform environment
 * the test parameter supplies. Each test starts small applications with known titles and frames,
 * finds their windows as elements, then reads, writes or acts through ax() and compares both
 * values and error codes. Effects that may arrive late are polled with waitUntil, while settle
 * comes before checks that something did not happen. Features that differ between backends, such
 * as window numbers, are asked for first and the expectation follows the answer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/contract/PlatformEnvironment.h"

namespace quorvane::contract {
namespace {

namespace attr = ax::attribute;

TEST_P(AccessibilityContract, ListsEachApplicationsOwnWindowsWithRolesAndTitles) {
    const auto editor = env().startApplication(
        {"Editor", {{.title = "Draft", .frame = {40, 60, 500, 400}}, {.title = "Find", .dialog = true}}});
    // A second application runs alongside so that a window leaking from one application's list
    // into the other's changes the counts below.
    const auto viewer = env().startApplication({"Viewer", {{.title = "Photo"}}});

    const auto editorWindows = windowsOf(editor);
    ASSERT_EQ(editorWindows.size(), 2u);
    // A set, because the order of enumeration is not part of what is checked. An unreadable title
    // goes in as "?" and so fails the comparison instead of being passed over.
    std::set<std::string> titles;
    for (const auto& window : editorWindows) {
        titles.insert(read<std::string>(window, attr::title).value_or("?"));
        EXPECT_EQ(ax().pid(window), (ProcessIdentifierRead{AXError::success, editor}));
        EXPECT_EQ(read<std::string>(window, attr::role), std::string(ax::role::window));
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Draft", "Find"}));
    EXPECT_EQ(read<std::string>(windowTitled(editor, "Draft"), attr::subrole),
              std::string(ax::subrole::standardWindow));
    EXPECT_EQ(read<std::string>(windowTitled(editor, "Find"), attr::subrole),
              std::string(ax::subrole::dialog));

    const auto viewerWindows = windowsOf(viewer);
    ASSERT_EQ(viewerWindows.size(), 1u);
    EXPECT_EQ(read<std::string>(viewerWindows[0], attr::title), "Photo");

    // Handles are stable between enumerations and distinct between windows.
    EXPECT_EQ(windowsOf(editor), editorWindows);
    // Hashes are compared here, not elements, so two windows sharing a hash fail even if the
    // elements compare unequal.
    EXPECT_NE(editorWindows[0].hash(), editorWindows[1].hash());
    EXPECT_NE(editorWindows[0].hash(), viewerWindows[0].hash());
}

TEST_P(AccessibilityContract, WindowReadsAnswerWithTheirKindOfValue) {
    const auto pid = env().startApplication({"Editor", {{.title = "Draft", .frame = {40, 60, 500, 400}}}});
    const auto window = windowTitled(pid, "Draft");

    struct Case {
        std::string_view attribute;
        // The expected type is a template argument of AttributeRead::outcome, so it cannot be
        // stored in a row directly. Wrapping the call in a function lets rows with different types
        // share one table and one loop.
        std::function<ReadOutcome(const AttributeRead&)> outcome;
        ReadOutcome expected;
        AXError error;
    };
    // Only the type of the tag is used, not its value: as(Point()) gives a function that asks for
    // outcome<Point>().
    const auto as = [](auto tag) {
        return [](const AttributeRead& read) { return read.outcome<decltype(tag)>(); };
    };
    // Outcome and error are separate answers. A title read as bool has the error success but the
    // outcome otherType, while an unset document has the error noValue and the outcome error. An
    // unknown name differs again, with attributeUnsupported.
    const std::vector<Case> cases{
        {attr::role, as(std::string()), ReadOutcome::value, AXError::success},
        {attr::subrole, as(std::string()), ReadOutcome::value, AXError::success},
        {attr::title, as(std::string()), ReadOutcome::value, AXError::success},
        {attr::position, as(Point()), ReadOutcome::value, AXError::success},
        {attr::size, as(Size()), ReadOutcome::value, AXError::success},
        {attr::minimized, as(bool()), ReadOutcome::value, AXError::success},
        {attr::focused, as(bool()), ReadOutcome::value, AXError::success},
        {attr::main, as(bool()), ReadOutcome::value, AXError::success},
        {attr::fullScreen, as(bool()), ReadOutcome::value, AXError::success},
        {attr::maximized, as(bool()), ReadOutcome::value, AXError::success},
        {attr::document, as(std::string()), ReadOutcome::error, AXError::noValue},
        {attr::identifier, as(std::string()), ReadOutcome::error, AXError::noValue},
        {"AXNoSuchAttribute", as(std::string()), ReadOutcome::error, AXError::attributeUnsupported},
        // A value of another kind than the caller expects is told apart from a missing one.
        {attr::title, as(bool()), ReadOutcome::otherType, AXError::success},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        const AttributeRead result = ax().copyAttribute(window, c.attribute);
        EXPECT_EQ(c.outcome(result), c.expected);
        EXPECT_EQ(result.error, c.error);
    }
    EXPECT_EQ(read<Point>(window, attr::position), (Point{40, 60}));
    EXPECT_EQ(read<Size>(window, attr::size), (Size{500, 400}));
    EXPECT_EQ(read<bool>(window, attr::minimized), false);
    EXPECT_EQ(read<bool>(window, attr::fullScreen), false);
    EXPECT_EQ(read<bool>(window, attr::maximized), false);
}

TEST_P(AccessibilityContract, ApplicationReadsAnswerWithTheirKindOfValue) {
    const auto pid = env().startApplication({"Editor", {{.title = "Draft"}}});
    const auto application = AccessibilityElement::application(pid);
    ASSERT_TRUE(env().applications().activate(pid));
    // A true result from activate is not taken to mean that the application is in front already.
    // The focused window is read only once frontmost has turned true.
    ASSERT_TRUE(env().waitUntil([&] { return read<bool>(application, attr::frontmost) == true; }));

    EXPECT_EQ(read<AccessibilityElementList>(application, attr::windows)->size(), 1u);
    EXPECT_EQ(read<AccessibilityElement>(application, attr::focusedWindow), windowTitled(pid, "Draft"));
    EXPECT_EQ(ax().copyAttribute(application, "AXNoSuchAttribute").error, AXError::attributeUnsupported);

    // A backend without this attribute has to answer exactly as it does for an unknown name, so
    // callers need only one check for both.
    const AttributeRead enhanced = ax().copyAttribute(application, attr::enhancedUserInterface);
    if (env().supportsEnhancedUserInterface()) {
        EXPECT_EQ(enhanced.outcome<bool>(), ReadOutcome::value);
    } else {
        EXPECT_EQ(enhanced.error, AXError::attributeUnsupported);
    }
}

TEST_P(AccessibilityContract, SettableChecksFollowWhatTheWindowAllows) {
    const auto pid =
        env().startApplication({"Editor", {{.title = "Free"}, {.title = "Fixed", .fixedSize = true}}});
    const auto free = windowTitled(pid, "Free");
    const auto fixed = windowTitled(pid, "Fixed");

    struct Case {
        AccessibilityElement window;
        std::string_view attribute;
        SettableCheck expected;
    };
    // Expected pairs are the error, then whether the attribute can be set. An attribute that
    // exists but is read-only gives success with false, and an unknown one gives
    // attributeUnsupported with false, so false alone does not tell them apart. The fixed-size
    // window refuses only the size: its position stays settable.
    const std::vector<Case> cases{
        {free, attr::position, {AXError::success, true}},
        {free, attr::size, {AXError::success, true}},
        {free, attr::minimized, {AXError::success, true}},
        {free, attr::title, {AXError::success, false}},
        // Only a maximised window's state can be written (ended).
        {free, attr::maximized, {AXError::success, false}},
        {fixed, attr::position, {AXError::success, true}},
        {fixed, attr::size, {AXError::success, false}},
        {free, "AXNoSuchAttribute", {AXError::attributeUnsupported, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        EXPECT_EQ(ax().isAttributeSettable(c.window, c.attribute), c.expected);
    }
}

TEST_P(AccessibilityContract, PositionAndSizeWritesLand) {
    const auto pid = env().startApplication(
        {"Editor", {{.title = "Free", .frame = {40, 60, 500, 400}}, {.title = "Fixed", .fixedSize = true}}});
    const auto window = windowTitled(pid, "Free");

    EXPECT_EQ(ax().setAttribute(window, attr::size, Size{720, 480}), AXError::success);
    EXPECT_EQ(ax().setAttribute(window, attr::position, Point{200, 150}), AXError::success);
    // Success from a write does not promise that the next read shows it, so the result is polled.
    // Both values are checked in one condition because the move comes after the resize and must
    // not undo it: the window has to be at 200, 150 and measure 720 by 480 at once.
    EXPECT_TRUE(env().waitUntil([&] {
        return read<Point>(window, attr::position) == Point{200, 150} &&
               read<Size>(window, attr::size) == Size{720, 480};
    }));
    // A value of the wrong type is illegalArgument. That differs from the failure below, where the
    // type is right but the window refuses the change.
    EXPECT_EQ(ax().setAttribute(window, attr::position, std::string("elsewhere")), AXError::illegalArgument);

    const auto fixed = windowTitled(pid, "Fixed");
    // The fixed window was started without a frame, so its size is read here and not assumed.
    const auto before = read<Size>(fixed, attr::size);
    EXPECT_EQ(ax().setAttribute(fixed, attr::size, Size{300, 200}), AXError::failure);
    // Without this pause, a refused resize that still took effect a little later would go
    // unnoticed.
    env().settle();
    EXPECT_EQ(read<Size>(fixed, attr::size), before);
}

TEST_P(AccessibilityContract, MinimisingAndRestoringAWindow) {
    const auto pid = env().startApplication({"Editor", {{.title = "Draft"}}});
    const auto window = windowTitled(pid, "Draft");
    // Matching on the process alone is enough because the application has a single window.
    const auto onScreen = [&] {
        const auto entries = env().windowList().onScreenWindows().value();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const auto& entry) { return entry.processIdentifier == pid; });
    };

    EXPECT_EQ(ax().setAttribute(window, attr::minimized, true), AXError::success);
    EXPECT_TRUE(env().waitUntil([&] { return read<bool>(window, attr::minimized) == true; }));
    // The on-screen list drops the minimised window while the accessibility list keeps it. That is
    // why the same element can be used below to restore it.
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(windowsOf(pid).size(), 1u) << "a minimised window is still listed";

    EXPECT_EQ(ax().setAttribute(window, attr::minimized, false), AXError::success);
    EXPECT_TRUE(env().waitUntil([&] { return read<bool>(window, attr::minimized) == false; }));
    EXPECT_TRUE(onScreen());
}

TEST_P(AccessibilityContract, FrontmostFocusAndRaise) {
    const auto editor = env().startApplication(
        {"Editor",
         {{.title = "One", .frame = {0, 0, 300, 300}}, {.title = "Two", .frame = {50, 50, 300, 300}}}});
    const auto viewer = env().startApplication({"Viewer", {{.title = "Photo"}}});
    const auto editorElement = AccessibilityElement::application(editor);
    const auto one = windowTitled(editor, "One");
    const auto two = windowTitled(editor, "Two");

    EXPECT_EQ(ax().setAttribute(editorElement, attr::frontmost, true), AXError::success);
    // Focus writes return once they took effect: a read right after them sees it.
    EXPECT_EQ(read<bool>(editorElement, attr::frontmost), true);
    // The workspace keeps its own account of the front application, which may follow later than
    // the accessibility attribute, so it is polled. The attribute is then read again to see that
    // it has not changed back.
    ASSERT_TRUE(env().waitUntil([&] {
        const auto front = env().applications().frontmostApplication().value();
        return front && front->processIdentifier == editor;
    }));
    EXPECT_EQ(read<bool>(editorElement, attr::frontmost), true);
    EXPECT_EQ(read<bool>(AccessibilityElement::application(viewer), attr::frontmost), false);

    EXPECT_EQ(ax().setAttribute(editorElement, attr::focusedWindow, one), AXError::success);
    EXPECT_EQ(read<AccessibilityElement>(editorElement, attr::focusedWindow), one);
    EXPECT_TRUE(env().waitUntil(
        [&] { return read<AccessibilityElement>(editorElement, attr::focusedWindow) == one; }));
    EXPECT_EQ(read<bool>(one, attr::focused), true);
    EXPECT_EQ(read<bool>(two, attr::focused), false);

    const auto number = [&](const AccessibilityElement& window) {
        return ax().supportsWindowNumbers() ? ax().windowNumber(window).windowNumber : 0u;
    };
    // The list runs front to back, so the first entry of the editor is its topmost window,
    // whatever other applications have in front of it. If the editor has no window on screen, a
    // default entry is returned so that there are still bounds to compare.
    const auto frontEditorWindow = [&] {
        const auto entries = env().windowList().onScreenWindows().value();
        for (const auto& entry : entries) {
            if (entry.processIdentifier == editor) return entry;
        }
        return WindowListEntry{};
    };
    // One holds the focus at this point, so Two is raised first to force a real change, and One
    // then has to come back. In the other order, the first raise could pass without doing
    // anything.
    for (const auto& window : {two, one}) {
        EXPECT_EQ(ax().performAction(window, ax::action::raise), AXError::success);
        EXPECT_EQ(read<AccessibilityElement>(editorElement, attr::focusedWindow), window);
        // Bounds identify the window on backends without window numbers. This works because One
        // and Two have different origins, 0, 0 and 50, 50; with equal frames the check could not
        // tell which of them is in front.
        const auto bounds = Rect(*read<Point>(window, attr::position), *read<Size>(window, attr::size));
        EXPECT_TRUE(env().waitUntil([&] { return frontEditorWindow().bounds == bounds; }));
        if (ax().supportsWindowNumbers()) {
            EXPECT_EQ(frontEditorWindow().number, number(window));
        }
    }
    EXPECT_EQ(ax().performAction(one, "AXNoSuchAction"), AXError::actionUnsupported);
}

TEST_P(AccessibilityContract, MultipleAttributeReadGoesOnPastAFailingAttribute) {
    const auto pid = env().startApplication({"Editor", {{.title = "Draft", .frame = {10, 20, 300, 200}}}});
    const auto window = windowTitled(pid, "Draft");

    // The unknown name stands second on purpose, with two readable ones after it. The call as a
    // whole still succeeds and values has one entry per requested name in the same order, so index
    // 2 is the size even though index 1 carries an error.
    const MultipleAttributeRead result =
        ax().copyAttributes(window, {attr::title, "AXNoSuchAttribute", attr::size, attr::minimized});

    EXPECT_EQ(result.error, AXError::success);
    ASSERT_EQ(result.values.size(), 4u);
    EXPECT_EQ(result.values[0], AttributeRead::of(std::string("Draft")));
    EXPECT_EQ(result.values[1].error, AXError::attributeUnsupported);
    EXPECT_EQ(result.values[2], AttributeRead::of(Size{300, 200}));
    EXPECT_EQ(result.values[3], AttributeRead::of(false));
}

TEST_P(AccessibilityContract, AClosedWindowIsAnInvalidElement) {
    const auto pid = env().startApplication({"Editor", {{.title = "Draft"}, {.title = "Other"}}});
    const auto window = windowTitled(pid, "Draft");
    env().closeWindow(pid, "Draft");
    // Closing may take a while, and until the list has shrunk the old element could still answer.
    ASSERT_TRUE(env().waitUntil([&] { return windowsOf(pid).size() == 1; }));

    // Each kind of call on the stale element has to report invalidUIElement. For the multiple read
    // the error belongs to the whole call, unlike an unsupported attribute, which fails only its
    // own entry.
    EXPECT_EQ(ax().copyAttribute(window, attr::title).error, AXError::invalidUIElement);
    EXPECT_EQ(ax().copyAttributes(window, {attr::position, attr::size}).error, AXError::invalidUIElement);
    EXPECT_EQ(ax().isAttributeSettable(window, attr::position).error, AXError::invalidUIElement);
    EXPECT_EQ(ax().setAttribute(window, attr::position, Point{1, 1}), AXError::invalidUIElement);
    EXPECT_EQ(ax().performAction(window, ax::action::raise), AXError::invalidUIElement);
    EXPECT_EQ(ax().pid(window).error, AXError::invalidUIElement);
    if (ax().supportsWindowNumbers()) {
        EXPECT_EQ(ax().windowNumber(window).error, AXError::invalidUIElement);
    }
    // The window that is left, Other, must not be handed out under the element of the closed one.
    EXPECT_NE(windowsOf(pid).front(), window);
}

TEST_P(AccessibilityContract, WindowNumbersMatchTheWindowList) {
    if (!ax().supportsWindowNumbers()) GTEST_SKIP() << "no window numbers on this backend";
    const auto pid = env().startApplication({"Editor", {{.title = "Draft", .frame = {10, 20, 300, 200}}}});
    const WindowNumberRead number = ax().windowNumber(windowTitled(pid, "Draft"));

    ASSERT_EQ(number.error, AXError::success);
    EXPECT_NE(number.windowNumber, 0u);
    const auto entries = env().windowList().onScreenWindows().value();
    // The entry is found by number alone. Process and bounds are compared afterwards, so a number
    // that belongs to some other window is caught.
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const auto& e) { return e.number == number.windowNumber; });
    ASSERT_NE(entry, entries.end());
    EXPECT_EQ(entry->processIdentifier, pid);
    EXPECT_EQ(entry->bounds, (Rect{10, 20, 300, 200}));
}

TEST_P(AccessibilityContract, MessagingTimeoutIsAccepted) {
    EXPECT_EQ(ax().setMessagingTimeout(AccessibilityElement::systemWide(), 1.0), AXError::success);
    // A negative timeout has to be refused with an error, not quietly accepted.
    EXPECT_EQ(ax().setMessagingTimeout(AccessibilityElement::systemWide(), -1.0), AXError::illegalArgument);
}

}  // namespace
}  // namespace quorvane::contract
