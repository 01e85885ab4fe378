/*
 * Minimises or restores one window through the accessibility interface and proves the outcome by
 * reading the state back. The client turns platform answers into a value, a code and a message,
 * and each such call is timed and recorded as a step. The procedure runs in a fixed order:
 * validate the retained element, read the state, check that it is writable, write, then poll. An
 * early exit still returns the steps gathered so far, except when a minimise loses its admission,
 * which returns a fresh result without them.
 */
#include "windows/WindowVisibilityService.h"

#include <algorithm>
#include <functional>

#include "model/CountText.h"
#include "platform/AccessibilityNames.h"
#include "platform/LogCategories.h"

namespace quorvane {
namespace {

std::string_view boolText(bool value) {
    return value ? "true" : "false";
}

}  // namespace

// The message function is qualified because the struct's own message member would hide it here.
WindowVisibilityAccessibilityResult WindowVisibilityAccessibilityResult::failure(AXError error) {
    return {std::nullopt, code(error), std::string(quorvane::message(error))};
}

// Asks the element for its current process and compares that and the element's hash with the
// descriptor. A mismatch is a valid answer, false with code 0, while a failed process lookup has
// no value.
WindowVisibilityAccessibilityResult SystemWindowVisibilityAccessibilityClient::validateRetainedWindow(
    const WindowDescriptor& window) {
    const AccessibilityElement& element = window.accessibilityElement.rawValue;
    const ProcessIdentifierRead owner = accessibility_.pid(element);
    if (owner.error != AXError::success) return WindowVisibilityAccessibilityResult::failure(owner.error);
    if (owner.processIdentifier == window.processIdentifier &&
        element.hash() == window.id.accessibilityElementHash) {
        return {true, 0, "retained window identity matches"};
    }
    return {false, 0, "retained window identity no longer matches"};
}

// An attribute of another type gives code 0 but no value, so callers must test the value and not
// the code alone.
WindowVisibilityAccessibilityResult SystemWindowVisibilityAccessibilityClient::readMinimized(
    const WindowDescriptor& window) {
    const AttributeRead read =
        accessibility_.copyAttribute(window.accessibilityElement.rawValue, ax::attribute::minimized);
    if (!read.succeeded()) return WindowVisibilityAccessibilityResult::failure(read.error);
    if (const bool* minimized = read.get<bool>())
        return {*minimized, 0, *minimized ? "minimized" : "not minimized"};
    return {std::nullopt, 0, "window property had an unexpected type"};
}

WindowVisibilityAccessibilityResult SystemWindowVisibilityAccessibilityClient::isMinimizedSettable(
    const WindowDescriptor& window) {
    const SettableCheck check =
        accessibility_.isAttributeSettable(window.accessibilityElement.rawValue, ax::attribute::minimized);
    if (check.error != AXError::success) return WindowVisibilityAccessibilityResult::failure(check.error);
    return {check.settable, 0, check.settable ? "writable" : "not writable"};
}

// An accepted write carries no value, since acceptance does not prove that the window changed; the
// caller has to read the state again.
WindowVisibilityAccessibilityResult SystemWindowVisibilityAccessibilityClient::setMinimized(
    const WindowDescriptor& window, bool minimized) {
    const AXError error = accessibility_.setAttribute(window.accessibilityElement.rawValue,
                                                      ax::attribute::minimized, minimized);
    if (error != AXError::success) return WindowVisibilityAccessibilityResult::failure(error);
    return {std::nullopt, 0, minimized ? "minimize write accepted" : "restore write accepted"};
}

// A null lease sets no condition; the cancellation lease is always required.
bool isMinimizeAdmitted(const GeometryWriteLease& cancellation, const GeometryWriteLease* minimization,
                        const GeometryWriteLease* requestAdmission) {
    return cancellation.isValid() && (minimization == nullptr || minimization->isValid()) &&
           (requestAdmission == nullptr || requestAdmission->isValid());
}

template <class Operation>
WindowVisibilityAccessibilityResult WindowVisibilityService::recordStep(
    std::string_view name, Operation operation, std::vector<WindowVisibilityStep>& steps) {
    const ClockReading& clock = *environment_.clock;
    const WallTime start = clock.wallNow();
    WindowVisibilityAccessibilityResult result = operation();
    // Seconds become milliseconds: 12.00 to 12.05 is 50.
    const double elapsed =
        (clock.wallNow().secondsSinceReferenceDate - start.secondsSinceReferenceDate) * 1000;
    steps.push_back(
        {environment_.uuids->makeRandom(), std::string(name), result.axErrorCode, result.message, elapsed});
    logging::windowing().debug("%{public}s returned %{public}s in %{public}.*f ms", name,
                               statusText(result.axErrorCode), 1, elapsed);
    return result;
}

WindowVisibilityResult WindowVisibilityService::minimize(const WindowDescriptor& window,
                                                         const GeometryWriteLease& cancellation,
                                                         const GeometryWriteLease* minimization,
                                                         const GeometryWriteLease* requestAdmission) {
    // Captures by reference and is passed by address, which holds because perform runs to its end
    // before this frame is left.
    const std::function<bool()> admitted = [&] {
        return isMinimizeAdmitted(cancellation, minimization, requestAdmission);
    };
    return perform(window, true, &admitted);
}

WindowVisibilityResult WindowVisibilityService::restore(const WindowDescriptor& window) {
    return perform(window, false, nullptr);
}

WindowVisibilityResult WindowVisibilityService::perform(const WindowDescriptor& window, bool target,
                                                        const std::function<bool()>* admitted) {
    const ClockReading& clock = *environment_.clock;
    UuidGenerating& uuids = *environment_.uuids;
    // First admission point, ahead of any accessibility call. A restore passes null and skips both
    // points.
    if (admitted && !(*admitted)())
        return WindowVisibilityResult::admissionFailure(window, clock.wallNow(), uuids);

    const WindowVisibilityOperation operation =
        target ? WindowVisibilityOperation::minimize : WindowVisibilityOperation::restore;
    const WallTime start = clock.wallNow();
    std::vector<WindowVisibilityStep> steps;
    const auto sinceMilliseconds = [&](WallTime from) {
        return (clock.wallNow().secondsSinceReferenceDate - from.secondsSinceReferenceDate) * 1000;
    };
    // Moves the collected steps into the result, so it may run only once, as the last act of the
    // procedure.
    const auto finish = [&](WindowVisibilityOutcome outcome, std::optional<bool> initial,
                            std::optional<bool> final, bool writeAttempted) {
        WindowVisibilityResult result =
            WindowVisibilityResult::forWindow(window, uuids.makeRandom(), operation, outcome);
        result.initialMinimizedState = initial;
        result.finalMinimizedState = final;
        result.elapsedMilliseconds = sinceMilliseconds(start);
        result.steps = std::move(steps);
        result.completedAt = clock.wallNow();
        result.writeAttempted = writeAttempted;
        // Each window's minimise or restore is detail of its switch, unless it failed: the switch counts it.
        logging::windowing().log(
            outcome == WindowVisibilityOutcome::failed ? LogLevel::notice : LogLevel::debug,
            "%{public}s for %{public}s %{public}s finished as %{public}s in %{public}.*f ms",
            rawValue(operation), result.applicationName, result.windowType, rawValue(outcome), 1,
            result.elapsedMilliseconds);
        return result;
    };
    using Outcome = WindowVisibilityOutcome;

    const auto validation = recordStep(
        "Validate retained window", [&] { return client_.validateRetainedWindow(window); }, steps);
    // An absent value also differs from true, so a failed lookup and a mismatched identity both
    // stop here, before the element is read or written.
    if (validation.axErrorCode != 0 || validation.value != true)
        return finish(Outcome::failed, {}, {}, false);
    const auto initialRead = recordStep(
        "Read initial minimised state", [&] { return client_.readMinimized(window); }, steps);
    if (!initialRead.value) return finish(Outcome::failed, {}, {}, false);
    const bool initial = *initialRead.value;
    // Restoring a window that is not minimised ends here without a write, with the same state
    // reported as initial and final.
    if (initial == target) return finish(Outcome::alreadySatisfied, initial, initial, false);
    const auto writable = recordStep(
        "Check minimised state is writable", [&] { return client_.isMinimizedSettable(window); }, steps);
    // Covers both "not writable" and a failed check. Nothing was written, so the initial state is
    // also the final one.
    if (writable.value != true) return finish(Outcome::failed, initial, initial, false);
    // The last moment a minimise can be withdrawn: nothing was written and nothing is logged.
    if (admitted && !(*admitted)())
        return WindowVisibilityResult::admissionFailure(window, clock.wallNow(), uuids);
    const auto write = recordStep(
        target ? "Write minimised state true" : "Write minimised state false",
        [&] { return client_.setMinimized(window, target); }, steps);
    // The write was issued, so writeAttempted is true, but the state after an error is unknown and
    // stays absent.
    if (write.axErrorCode != 0) return finish(Outcome::failed, initial, std::nullopt, true);

    // Polled verification: first read one settle interval after the write, then one per interval until the
    // requested state shows or the time is over.
    const double interval = settleDelaySeconds_;
    const WallTime verificationStart = clock.wallNow();
    // The limit is at least one interval. With an interval of 0.1 s, a timeout of 0.25 s and
    // instant reads, reads fall at 100, 200 and 300 ms: the check at 200 ms still allows another
    // wait, the one at 300 ms ends the loop.
    const ContinuousInstant deadline =
        clock.continuousNow() + durationFromSeconds(std::max(interval, verificationTimeoutSeconds_));
    const auto read = [&] {
        return recordStep(
            "Verify minimised state", [&] { return client_.readMinimized(window); }, steps);
    };
    if (interval > 0) environment_.sleeper->sleep(durationFromSeconds(interval));
    WindowVisibilityAccessibilityResult last = read();
    int reads = 1;
    // A read without a value also differs from the target, so a failed read is retried until the
    // deadline. An interval of zero or less means a single immediate read.
    while (last.value != target) {
        if (interval <= 0 || clock.continuousNow() >= deadline) break;
        environment_.sleeper->sleep(durationFromSeconds(interval));
        last = read();
        ++reads;
    }
    // Adds a step that sums up the polling after the individual reads. The interval is cut to
    // whole milliseconds, so 0.0125 s shows as 12.
    if (interval > 0) {
        steps.push_back({uuids.makeRandom(), "Wait for minimised state change", std::nullopt,
                         countText(reads, "read", "reads") + " at " +
                             std::to_string(static_cast<long long>(interval * 1000)) + " ms intervals",
                         sinceMilliseconds(verificationStart)});
    }
    if (last.value == target) return finish(Outcome::changed, initial, last.value, true);
    // Only an observed wrong state gets a comparison step; without a value, the last verification
    // step already carries the reason.
    if (last.value) {
        steps.push_back(
            {uuids.makeRandom(), "Compare minimised state with request", std::nullopt,
             "observed " + std::string(boolText(*last.value)) + ", expected " + std::string(boolText(target)),
             0});
    }
    return finish(Outcome::failed, initial, last.value, true);
}

}  // namespace quorvane
