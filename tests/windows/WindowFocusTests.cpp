/*
 * Checks the focus operation from activation through validation and three writes to two
 * verification steps. Each test starts with another window focused, calls the `focus` helper or
 * the service itself, and compares the names of the recorded steps as a whole list. A failed
 * validation ends the run, an invalid lease leaves out only the writes, and a failed write is
 * recorded without stopping the later steps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "WindowControlFixture.h"
#include "platform/AccessibilityNames.h"

namespace quorvane {
namespace {

using Names = std::vector<std::string>;

// The order counts: whole lists are compared with this one, and indexes 5 and 6 below refer to the
// two verifications.
const Names kAllSteps{"Activate owning application",      "Validate retained window",
                      "Set owning application frontmost", "Raise selected window",
                      "Set application focused window",   "Verify application focused window",
                      "Verify focus within 500 ms"};

class FocusWindow : public testing::WindowControlFixture {
protected:
    FocusWindow() {
        background = addWindow({.title = "Other"});
        window = addWindow({.title = "Plan"});
        // Focus starts on the other window, so a passing verification has to come from the writes.
        desktop.focusWindow(background);
    }
    // `activated` stands for an activation outcome already known to the caller. The start is moved
    // into the past instead of advancing the clock, which lets a test choose the measured duration
    // exactly.
    WindowControlResult focus(bool activated, std::shared_ptr<GeometryWriteLease> lease = nullptr,
                              double startedSecondsAgo = 0) {
        const WindowDescriptor descriptor = describe(window);
        const WallTime start{clock.wallNow().secondsSinceReferenceDate - startedSecondsAgo};
        return service.focus(descriptor, activated, start, lease);
    }

    AccessibilityElement background;
    AccessibilityElement window;
};

TEST_F(FocusWindow, AHealthyFocusRecordsSevenStepsAndFocusesTheWindow) {
    const WindowControlResult result = focus(true);
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(names(result.steps), kAllSteps);
    EXPECT_EQ(result.steps[5].message, "selected window is focused");
    EXPECT_EQ(result.steps[6].message, "passed");
    EXPECT_EQ(result.operation, WindowControlOperation::focus);
    EXPECT_EQ(result.frameWriteEvidence, std::nullopt);
    EXPECT_EQ(result.windowTitle, "Plan");
    EXPECT_EQ(logLines("performance").back(), "Window Focus for Editor finished in 0.0 ms with success true");
}

TEST_F(FocusWindow, ALeaseThatLapsedBeforeTheWritesSkipsThemAndFails) {
    auto lease = std::make_shared<GeometryWriteLease>();
    lease->invalidate();
    // With the window focused beforehand the verification passes, so the failure can come only
    // from the skipped writes.
    desktop.focusWindow(window);
    const WindowControlResult result = focus(true, lease);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(names(result.steps),
              (Names{"Activate owning application", "Validate retained window",
                     "Verify application focused window", "Verify focus within 500 ms"}));
    EXPECT_EQ(result.steps[2].message, "selected window is focused");
}

TEST_F(FocusWindow, ActivationMakesUpForTheFrontmostWriteOnly) {
    struct Case {
        const char* name;
        bool activated;
        SimCallMatcher failing;
        bool succeeded;
    };
    // Bringing the application to the front needs either the activation or the frontmost write.
    // With one of them the focus succeeds, with neither it fails. Raising the window has no such
    // substitute, so its failure decides the result. The first case uses a matcher that hits none
    // of the calls made here.
    const std::vector<Case> cases{
        {"activation failed, frontmost written", false, {.name = "none"}, true},
        {"frontmost times out after an activation",
         true,
         {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::frontmost)},
         true},
        {"frontmost times out without activation",
         false,
         {.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::frontmost)},
         false},
        {"raise fails", true, {.kind = SimCallKind::performAction}, false},
    };
    for (const Case& example : cases) {
        SCOPED_TRACE(example.name);
        // Scripts and focus are reset for each case, since a previous one may have left the window
        // focused.
        desktop.clearScripts();
        desktop.focusWindow(background);
        desktop.failCalls(example.failing, AXError::cannotComplete);
        const WindowControlResult result = focus(example.activated);
        EXPECT_EQ(result.succeeded, example.succeeded);
        EXPECT_EQ(names(result.steps), kAllSteps);
    }
}

TEST_F(FocusWindow, AnotherFocusedWindowFailsTheVerification) {
    const AccessibilityElement sibling =
        desktop.addWindow(describe(window).processIdentifier, {.title = "Sibling"});
    // Focus moves to the sibling at the moment the verification reads it, after the writes are
    // done.
    desktop.onCall({.kind = SimCallKind::copyAttribute, .name = std::string(ax::attribute::focusedWindow)},
                   [&] { desktop.focusWindow(sibling); });
    const WindowControlResult result = focus(true);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.steps[5].message, "a different window is focused");
    // The read succeeded and named the wrong window, so the code stays 0.
    EXPECT_EQ(result.steps[5].axErrorCode, 0);
}

TEST_F(FocusWindow, TheHalfSecondStepIsDiagnosticOnly) {
    // The limit is inclusive: exactly 500 ms passes, while 500.1 ms only changes the message and
    // not the success.
    EXPECT_EQ(focus(true, nullptr, 0.5).steps.back().message, "passed");
    const WindowControlResult slow = focus(true, nullptr, 0.5001);
    EXPECT_EQ(slow.steps.back().message, "took longer than 500 ms (diagnostic only)");
    EXPECT_TRUE(slow.succeeded);
}

TEST_F(FocusWindow, AnElementOfAnotherProcessEndsAfterValidation) {
    WindowDescriptor descriptor = describe(window);
    // The element no longer belongs to the process the descriptor names, so validation fails and
    // nothing is written.
    descriptor.processIdentifier += 1000;
    // With neither role nor subrole the result reports the window type as "Unknown".
    descriptor.role.reset();
    descriptor.subrole.reset();
    const WindowControlResult result = service.focus(descriptor, true, clock.wallNow(), nullptr);
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(names(result.steps), (Names{"Activate owning application", "Validate retained window"}));
    EXPECT_EQ(result.windowType, "Unknown");
    EXPECT_EQ(logLines("performance").back(),
              "Window Focus for Editor finished in 0.0 ms with success false");
}

}  // namespace
}  // namespace quorvane
