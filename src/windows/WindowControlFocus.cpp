/*
 * Brings one window of an application to the front through accessibility calls and reads the
 * result back. The caller has already tried to activate the application and passes in the outcome
 * together with the start time. The window is validated first, then three writes run under the
 * lease, then the application's focused window is compared with the wanted one. Each part adds to
 * a shared step list that goes into the logged result.
 */
#include "platform/AccessibilityNames.h"
#include "windows/WindowControlService.h"

// Focusing one window of another application, with verification.
namespace quorvane {
namespace {

// Affects only the wording of the last recorded step: a focus that takes 620 ms can still succeed.
constexpr double kFocusBudgetMilliseconds = 500;

}  // namespace

WindowControlResult WindowControlService::focus(const WindowDescriptor& window, bool activated,
                                                WallTime start,
                                                const std::shared_ptr<GeometryWriteLease>& lease) const {
    WindowControlSteps steps;
    recordDecision("Activate owning application", activated ? "success" : "activation failed",
                   millisecondsSince(start), steps);
    const std::optional<AccessibilityElement> element = validateRetainedWindow(window, steps);
    // Without a validated element there is nothing to raise or compare with, so the result fails
    // with the steps gathered so far.
    if (!element)
        return logResult(WindowControlOperation::focus, window, false, start, std::move(steps), std::nullopt);

    const AccessibilityElement application = AccessibilityElement::application(window.processIdentifier);
    const auto admitted = [&] { return lease == nullptr || lease->isValid(); };
    // A write skipped for a lapsed lease records nothing and counts as not done.
    const auto write = [&](std::string_view name, auto call) {
        // The lease is asked before each write, so one that lapses halfway stops the remaining
        // writes. A null lease admits them all.
        if (!admitted()) return false;
        const WallTime callStart = clock().wallNow();
        const AXError error = call();
        recordStep(name, error, std::nullopt, callStart, steps);
        return error == AXError::success;
    };
    const bool frontmost = write("Set owning application frontmost", [&] {
        return accessibility().setAttribute(application, ax::attribute::frontmost, true);
    });
    // The writes do not depend on one another: a failed one is recorded and the next is still
    // tried, which leaves a fuller list of steps.
    const bool raised = write("Raise selected window",
                              [&] { return accessibility().performAction(*element, ax::action::raise); });
    const bool focused = write("Set application focused window", [&] {
        return accessibility().setAttribute(application, ax::attribute::focusedWindow, *element);
    });

    constexpr std::string_view kVerify = "Verify application focused window";
    const WallTime readStart = clock().wallNow();
    // This read is not bound to the lease. It reports what the application says now, whatever the
    // writes returned.
    const AttributeRead read = accessibility().copyAttribute(application, ax::attribute::focusedWindow);
    bool verified = false;
    if (!read.succeeded()) {
        recordStep(kVerify, read.error, std::nullopt, readStart, steps);
    } else if (const AccessibilityElement* current = read.get<AccessibilityElement>()) {
        // The call itself worked even when another window is focused, so the step is recorded as a
        // success and only `verified` carries the mismatch.
        verified = *current == *element;
        recordStep(kVerify, AXError::success,
                   verified ? "selected window is focused" : "a different window is focused", readStart,
                   steps);
    } else {
        recordUnexpectedValueType(kVerify, readStart, steps);
    }

    const double elapsed = millisecondsSince(start);
    recordDecision(
        "Verify focus within 500 ms",
        elapsed <= kFocusBudgetMilliseconds ? "passed" : "took longer than 500 ms (diagnostic only)", elapsed,
        steps);
    // A successful activation makes up for the frontmost write; nothing makes up for the others.
    const bool succeeded = (activated || frontmost) && raised && focused && verified;
    return logResult(WindowControlOperation::focus, window, succeeded, start, std::move(steps), std::nullopt);
}

}  // namespace quorvane
