/*
 * Restores windows to a saved frame on a simulated desktop and checks the exact list of steps, the
 * evidence and the final message of each path. A restore first admits the window, then writes the
 * size, waits, writes the position, waits, and reads both back; a miss beyond three points leads
 * to another round before the verdict. The step lists are assembled from named blocks so that each
 * path reads as a sequence of phases. Timing comes from the virtual clock, which makes the waits
 * exact.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "WindowControlFixture.h"
#include "platform/AccessibilityNames.h"

namespace quorvane {
namespace {

using Names = std::vector<std::string>;

// The order matters: admission stops at the first check that fails, so a failing window's step
// list is a prefix of this one.
const Names kAdmission{"Validate retained window", "Check position is writable", "Check size is writable",
                       "Verify window is not full screen", "Verify window is not minimized"};
// These four steps come before each write, each read-back and the verdict, since the window may
// change during the waits. The blocks below are built from this list at start-up and must stay
// after it in the file.
const Names kRecheck{"Recheck full screen before write", "Recheck minimized before write",
                     "Recheck writable position", "Recheck writable size"};

// Takes the left list by value, so the shared constant blocks stay unchanged when they are joined.
Names operator+(Names a, const Names& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Names one(const char* name) {
    return {name};
}

const Names kSize = kRecheck + Names{"Restore saved size", "Wait after saved size"};
const Names kPosition = kRecheck + Names{"Restore saved position", "Wait after saved position"};
const Names kRead = kRecheck + Names{"Read restored position", "Read restored size"};
// After a completed read-back the recheck block appears twice in a row, once on its own and once
// as part of this ending.
const Names kEnding = kRecheck + one("Verify saved frame within three points");

constexpr Rect kTarget{200, 150, 650, 480};

class RestoreFrame : public testing::WindowControlFixture {
protected:
    // The descriptor is taken before the work moves off the main executor. The admission passed
    // here holds throughout; the last test covers one that lapses.
    WindowControlResult restore(const AccessibilityElement& window, Rect target = kTarget) {
        const WindowDescriptor descriptor = describe(window);
        return offMain([&] {
            return service.restoreFrame(
                descriptor, [] { return true; }, target);
        });
    }
};

struct RestoreCase {
    const char* name;
    SimWindow window;
    Rect target;
    // Runs after the window exists and before the restore, because its hooks may need the window's
    // element. A null function means the desktop behaves normally.
    std::function<void(SimDesktop&, const AccessibilityElement&)> script;
    bool succeeded;
    Names steps;
    std::optional<WindowFrameWriteEvidence> evidence;
    std::string verification;  // the last step's message, when the operation reached it
};

std::vector<RestoreCase> restoreCases() {
    SimWindow sizeStep;
    sizeStep.sizeStep = {20, 0};  // widths land on multiples of 20: 650 becomes 640
    SimWindow fullScreen;
    fullScreen.fullScreen = true;
    SimWindow fixedSize;
    fixedSize.sizeSettable = false;
    // Moves the window to x = 195 when its position is read back. Five points exceed the tolerance
    // of three, so the position alone is written again, and the second reading finds 200.
    const auto landsLeft = [](SimDesktop& desktop, const AccessibilityElement& window) {
        desktop.onCall({.kind = SimCallKind::copyAttribute, .name = std::string(ax::attribute::position)},
                       [&desktop, window] {
                           desktop.moveWindow(window, {195, 150});
                       });
    };
    // A failed size write skips the position and the read-back: after the settle wait the path
    // goes straight to the verdict, which has no observed frame to report.
    const auto sizeTimesOut = [](SimDesktop& desktop, const AccessibilityElement&) {
        desktop.failCalls({.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::size)},
                          AXError::cannotComplete);
    };
    const std::string expected = ", expected (200.0, 150.0, 650.0 × 480.0)";
    // In the size step case 650 lands on 640, which is 10 points short, so size and position are
    // both written a second time. The second reading is again 640 and is accepted as the app's own
    // step, with the observed frame kept in the evidence.
    return {
        {"width 0", {}, Rect(200, 150, 0, 480), nullptr, false, {}, std::nullopt, ""},
        {"full screen", fullScreen, kTarget, nullptr, false, Names(kAdmission.begin(), kAdmission.end() - 1),
         std::nullopt, ""},
        {"size not settable",
         fixedSize,
         kTarget,
         nullptr,
         false,
         {"Validate retained window", "Check position is writable", "Check size is writable"},
         std::nullopt,
         ""},
        {"size write times out",
         {},
         kTarget,
         sizeTimesOut,
         false,
         kAdmission + kSize + kEnding,
         WindowFrameWriteEvidence{true, false, std::nullopt, true},
         "failed, observed unavailable" + expected},
        {"lands 5 points left",
         {},
         kTarget,
         landsLeft,
         true,
         kAdmission + kSize + kPosition + kRead + kPosition + kRead + kRecheck + kEnding,
         WindowFrameWriteEvidence{true, true, kTarget, true},
         "passed, observed (200.0, 150.0, 650.0 × 480.0)" + expected},
        {"10 points narrower at the size step", sizeStep, kTarget, nullptr, true,
         kAdmission + kSize + kPosition + kRead + kSize + kPosition + kRead + kRecheck + kEnding,
         WindowFrameWriteEvidence{true, true, Rect(200, 150, 640, 480), true},
         "passed at the app's size step, observed (200.0, 150.0, 640.0 × 480.0)" + expected},
        {"already at the target", SimWindow{.frame = kTarget}, kTarget, nullptr, true,
         kAdmission + kSize + kPosition + kRead + kRecheck + kEnding,
         WindowFrameWriteEvidence{true, true, kTarget, true},
         "passed, observed (200.0, 150.0, 650.0 × 480.0)" + expected},
    };
}

TEST_F(RestoreFrame, StepsEvidenceAndVerdictOfEachPath) {
    for (const RestoreCase& example : restoreCases()) {
        SCOPED_TRACE(example.name);
        // The cases share one desktop, so the hooks and failures of the previous case have to go
        // before the next window is added.
        desktop.clearScripts();
        const AccessibilityElement window =
            addWindow(example.window, {.name = "Editor", .enhancedUserInterface = true});
        if (example.script) example.script(desktop, window);
        const WindowControlResult result = restore(window, example.target);

        EXPECT_EQ(result.succeeded, example.succeeded);
        EXPECT_EQ(names(result.steps), example.steps);
        EXPECT_EQ(result.frameWriteEvidence, example.evidence);
        // An empty text marks paths that end during admission, or before it, and have no verdict;
        // the step list may even be empty, so back() must not be reached for them.
        if (!example.verification.empty()) {
            EXPECT_EQ(result.steps.back().message, example.verification);
        }
        EXPECT_EQ(result.operation, WindowControlOperation::restoreFrame);
        EXPECT_EQ(result.windowType, "normal window");
        // Every path that took the lease gave it back, and the attribute is on again.
        EXPECT_EQ(leases->state(result.windowID.processIdentifier), std::nullopt);
        EXPECT_EQ(desktop.accessibility().copyAttribute(
                      AccessibilityElement::application(result.windowID.processIdentifier),
                      ax::attribute::enhancedUserInterface),
                  AttributeRead::of(true));
    }
}

TEST_F(RestoreFrame, AWidthZeroTargetTakesNoLeaseAndMakesNoCall) {
    const AccessibilityElement window = addWindow({}, {.name = "Editor", .enhancedUserInterface = true});
    // Cleared after the set-up so that the log shows only what the restore itself causes. The
    // unusable target has to be turned down before the first call to the window, yet the attempt
    // still gets its line in the performance log.
    desktop.clearCallLog();
    const WindowControlResult result = restore(window, Rect(200, 150, 0, 480));
    EXPECT_TRUE(result.steps.empty());
    EXPECT_TRUE(desktop.callLog().empty());
    EXPECT_EQ(
        logLines("performance"),
        (std::vector<std::string>{"Window Restore frame for Editor finished in 0.0 ms with success false"}));
}

TEST_F(RestoreFrame, WritesSizeBeforePositionWithTheSettleWaitsBetween) {
    const AccessibilityElement window = addWindow({}, {.name = "Editor", .enhancedUserInterface = true});
    desktop.clearCallLog();
    const WindowControlResult result = restore(window);
    ASSERT_TRUE(result.succeeded);

    std::vector<std::string> writes;
    for (const SimCallRecord& call : desktop.calls({.kind = SimCallKind::setAttribute}))
        writes.push_back(
            call.names.front() + " at " +
            std::to_string(
                std::chrono::duration_cast<std::chrono::milliseconds>(call.at.time_since_epoch()).count()));
    // The size goes first and has 300 ms to settle before the position is written; another 80 ms
    // pass before the application's attribute is switched back on. It was switched off ahead of
    // the first frame write, and the total of 380 ms is exactly these two waits.
    EXPECT_EQ(writes, (std::vector<std::string>{"AXEnhancedUserInterface at 0", "AXSize at 0",
                                                "AXPosition at 300", "AXEnhancedUserInterface at 380"}));
    EXPECT_NEAR(result.elapsedMilliseconds, 380, 0.01);
    EXPECT_EQ(result.steps.back().elapsedMilliseconds, 0);
    // Five admission steps and four rechecks take indexes 0 to 8, the size write is 9, and the
    // wait after it is 10.
    const auto& wait = result.steps[kAdmission.size() + kRecheck.size() + 1];
    EXPECT_EQ(wait.message, "one-shot 300 ms settle delay");
    EXPECT_EQ(wait.axErrorCode, std::nullopt);
    EXPECT_NEAR(wait.elapsedMilliseconds, 300, 0.01);
    EXPECT_EQ(desktop.window(window)->frame, kTarget);
    EXPECT_EQ(logLines("windowing")[0], "Validate retained window returned no error in 0.0 ms");
}

TEST_F(RestoreFrame, AnAdmissionThatLapsesBetweenWritesStopsAtTheNextRecheck) {
    const AccessibilityElement window = addWindow();
    const WindowDescriptor descriptor = describe(window);
    GeometryWriteLease lease;
    // The lease ends during the size write itself, which is too late to stop that write but in
    // time for the check before the next one.
    desktop.onCall({.kind = SimCallKind::setAttribute, .name = std::string(ax::attribute::size)},
                   [&] { lease.invalidate(); });
    const WindowControlResult result = offMain([&] {
        return service.restoreFrame(
            descriptor, [&] { return lease.isValid(); }, kTarget);
    });
    EXPECT_FALSE(result.succeeded);
    // The lapse is noticed before the recheck steps are recorded, so neither the position block
    // nor the rechecks of the ending appear, only the verdict.
    EXPECT_EQ(names(result.steps), kAdmission + kSize + one("Verify saved frame within three points"));
    // The last value is what sets this apart from the timed-out size write, whose evidence is
    // otherwise the same but ends in true.
    EXPECT_EQ(result.frameWriteEvidence, (WindowFrameWriteEvidence{true, false, std::nullopt, false}));
}

}  // namespace
}  // namespace quorvane
