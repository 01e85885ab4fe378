/*
 * Carries out the single steps that window operations are built from and appends their outcomes,
 * timed on the wall clock, to the caller's step list. The bool or optional that comes back tells
 * the caller whether to go on, so the steps are evidence while control flow rests on the return
 * value. Outcomes passed to recordStep carry an accessibility code and are logged; decisions and
 * values of the wrong type carry no code and are not. logResult closes an operation by moving the
 * collected steps into its result.
 */
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/DisplayPlacementGeometry.h"
#include "platform/AccessibilityNames.h"
#include "platform/LogCategories.h"
#include "windows/WindowControlService.h"
#include "windows/WindowFrameTolerance.h"

// The named steps every window control operation is made of.
namespace quorvane {
namespace {

// The settable flag counts only once the query has succeeded; a failed query shows its error text
// instead. A query that succeeds on a fixed attribute therefore gives a step with a success code
// and the message "not writable".
std::string writableMessage(const SettableCheck& check) {
    if (check.error != AXError::success) return std::string(message(check.error));
    return check.settable ? "writable" : "not writable";
}

}  // namespace

WindowControlService::WindowControlService(
    std::shared_ptr<AXEnhancedUserInterfaceLeaseCoordinator> enhancedUILeases,
    WindowControlEnvironment environment)
    : enhancedUILeases_(std::move(enhancedUILeases)), environment_(environment) {}

bool geometryLeasesAreValid(const GeometryWriteLease& first, const GeometryWriteLease* second) {
    return first.isValid() && (second == nullptr || second->isValid());
}

std::optional<AccessibilityValue> accessibilityPoint(Point point) {
    // NaN and both infinities are turned away before a value exists, which lets writeGeometry
    // record a failed write without calling setAttribute.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return std::nullopt;
    return AccessibilityValue(point);
}

std::optional<AccessibilityValue> accessibilitySize(Size size) {
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) return std::nullopt;
    return AccessibilityValue(size);
}

std::string describeRect(const Rect& rect) {
    char buffer[160];
    // The size bound cuts off an extremely large coordinate instead of overrunning the buffer,
    // since %.1f prints every integer digit. An origin of (0, 25) with a size of 1440 by 875 gives
    // "(0.0, 25.0, 1440.0 × 875.0)".
    std::snprintf(buffer, sizeof buffer, "(%.1f, %.1f, %.1f \u00d7 %.1f)", rect.origin.x, rect.origin.y,
                  rect.size.width, rect.size.height);
    return buffer;
}

double WindowControlService::millisecondsSince(WallTime start) const {
    return (clock().wallNow().secondsSinceReferenceDate - start.secondsSinceReferenceDate) * 1000;
}

void WindowControlService::recordStep(std::string_view name, AXError error,
                                      std::optional<std::string> message, WallTime start,
                                      WindowControlSteps& steps) const {
    // Taken before the step is built and logged, so that making the identifier and logging do not
    // count towards the call's time.
    const double elapsed = millisecondsSince(start);
    // The namespace is spelled out because the parameter called message hides the function that
    // gives an error's text.
    steps.push_back({makeID(), std::string(name), code(error),
                     message ? std::move(*message) : std::string(quorvane::message(error)), elapsed});
    logging::windowing().debug("%{public}s returned %{public}s in %{public}.*f ms", name,
                               statusText(code(error)), 1, elapsed);
}

void WindowControlService::recordUnexpectedValueType(std::string_view name, WallTime start,
                                                     WindowControlSteps& steps) const {
    // The call itself succeeded, so there is no error to report; the empty code sets this step
    // apart from a failed read.
    steps.push_back({makeID(), std::string(name), std::nullopt, "window property had an unexpected type",
                     millisecondsSince(start)});
}

void WindowControlService::recordDecision(std::string_view name, std::string message,
                                          double elapsedMilliseconds, WindowControlSteps& steps) const {
    steps.push_back({makeID(), std::string(name), std::nullopt, std::move(message), elapsedMilliseconds});
}

void WindowControlService::settleDelay(std::string_view name, double seconds,
                                       WindowControlSteps& steps) const {
    const WallTime start = clock().wallNow();
    sleeper().sleep(durationFromSeconds(seconds));
    // The text gives the requested wait cut to whole milliseconds, while the elapsed time is what
    // the clock measured: a request of 0.0125 s reads as 12 ms even if the sleep ran longer.
    recordDecision(name,
                   "one-shot " + std::to_string(static_cast<long long>(seconds * 1000)) + " ms settle delay",
                   millisecondsSince(start), steps);
}

// Asks the accessibility interface for the element's owner now and compares it with the stored
// process identifier; the hash must match as well. A failed call keeps its error code, while a
// mismatch is a decision without one. The element returned is the retained one, not the result of
// a new lookup.
std::optional<AccessibilityElement> WindowControlService::validateRetainedWindow(
    const WindowDescriptor& window, WindowControlSteps& steps) const {
    constexpr std::string_view kName = "Validate retained window";
    const AccessibilityElement element = window.accessibilityElement.rawValue;
    const WallTime start = clock().wallNow();
    const ProcessIdentifierRead owner = accessibility().pid(element);
    if (owner.error != AXError::success) {
        recordStep(kName, owner.error, std::nullopt, start, steps);
        return std::nullopt;
    }
    if (owner.processIdentifier == window.processIdentifier &&
        element.hash() == window.id.accessibilityElementHash) {
        recordStep(kName, AXError::success, "success", start, steps);
        return element;
    }
    recordDecision(kName, "retained window identity no longer matches", millisecondsSince(start), steps);
    return std::nullopt;
}

// A success step here means only that a boolean was read: a full screen window leaves a success
// step and still gives false. An attribute that cannot be read or is not a boolean also gives
// false, so recheckBeforeWrite treats an unknown state as a reason not to write.
bool WindowControlService::checkFlagIsOff(const AccessibilityElement& element, std::string_view attribute,
                                          std::string_view name, WindowControlSteps& steps) const {
    const WallTime start = clock().wallNow();
    const AttributeRead read = accessibility().copyAttribute(element, attribute);
    if (!read.succeeded()) {
        recordStep(name, read.error, std::nullopt, start, steps);
        return false;
    }
    const bool* flag = read.get<bool>();
    if (flag == nullptr) {
        recordUnexpectedValueType(name, start, steps);
        return false;
    }
    recordStep(name, AXError::success, "success", start, steps);
    return !*flag;
}

bool WindowControlService::endMaximized(const AccessibilityElement& element, std::string_view name,
                                        WindowControlSteps& steps) const {
    const AttributeRead read = accessibility().copyAttribute(element, ax::attribute::maximized);
    // Only a reading of true leads to a write. The clock starts after this line, so the recorded
    // time covers the request and not the read.
    if (const bool* maximized = read.get<bool>(); maximized == nullptr || !*maximized) return true;
    const WallTime start = clock().wallNow();
    const AXError error = accessibility().setAttribute(element, ax::attribute::maximized, false);
    recordStep(name, error, error == AXError::success ? std::optional<std::string>("success") : std::nullopt,
               start, steps);
    return error == AXError::success;
}

bool WindowControlService::checkSettable(const AccessibilityElement& element, std::string_view attribute,
                                         std::string_view name, WindowControlSteps& steps) const {
    const WallTime start = clock().wallNow();
    const SettableCheck check = accessibility().isAttributeSettable(element, attribute);
    recordStep(name, check.error, writableMessage(check), start, steps);
    // The code alone is not enough, since a query can succeed and answer that the attribute is
    // fixed.
    return check.error == AXError::success && check.settable;
}

bool WindowControlService::recheckBeforeWrite(const AdmissionPredicate& isAdmitted,
                                              const AccessibilityElement& element,
                                              WindowControlSteps& steps) const {
    if (!isAdmitted()) return false;
    if (!checkFlagIsOff(element, ax::attribute::fullScreen, "Recheck full screen before write", steps))
        return false;
    if (!checkFlagIsOff(element, ax::attribute::minimized, "Recheck minimized before write", steps))
        return false;
    if (!checkSettable(element, ax::attribute::position, "Recheck writable position", steps)) return false;
    if (!checkSettable(element, ax::attribute::size, "Recheck writable size", steps)) return false;
    // Asked a second time because the four accessibility calls above take time in which the
    // admission can lapse. A refusal here returns false although all four steps passed, whereas a
    // refusal at the start adds no step at all.
    return isAdmitted();
}

std::optional<Rect> WindowControlService::readFrame(const AccessibilityElement& element,
                                                    std::string_view positionStep, std::string_view sizeStep,
                                                    WindowControlSteps& steps) const {
    // T appears only in the return type and cannot be deduced, which is why the calls below name
    // it through operator().
    const auto readOne = [&]<class T>(std::string_view attribute, std::string_view name) -> std::optional<T> {
        const WallTime start = clock().wallNow();
        const AttributeRead read = accessibility().copyAttribute(element, attribute);
        if (!read.succeeded()) {
            recordStep(name, read.error, std::nullopt, start, steps);
            return std::nullopt;
        }
        if (const T* value = read.get<T>()) {
            recordStep(name, AXError::success, "success", start, steps);
            return *value;
        }
        recordUnexpectedValueType(name, start, steps);
        return std::nullopt;
    };
    const std::optional<Point> position = readOne.operator()<Point>(ax::attribute::position, positionStep);
    const std::optional<Size> size = readOne.operator()<Size>(ax::attribute::size, sizeStep);
    // Half a frame is never returned: a position without a size, or the reverse, counts as no
    // frame.
    if (!position || !size) return std::nullopt;
    return Rect(*position, *size);
}

bool WindowControlService::verifyFrameStep(const std::optional<Rect>& observed, std::string_view name,
                                           bool allowSizeStep, WindowControlSteps& steps,
                                           const Rect& expected) const {
    const std::string expectedText = ", expected " + describeRect(expected);
    if (!observed) {
        recordDecision(name, "failed, observed unavailable" + expectedText, 0, steps);
        return false;
    }
    const std::string observedText = describeRect(*observed) + expectedText;
    if (framesMatchWithinTolerance(*observed, expected)) {
        recordDecision(name, "passed, observed " + observedText, 0, steps);
        return true;
    }
    // Reached only after the strict comparison failed, so the wording "at the app's size step"
    // marks frames that passed through the slack alone. With allowSizeStep false the 24 points are
    // not consulted and the same frame fails.
    if (allowSizeStep && frameMatchesAllowingSizeSlack(*observed, expected, kSizeStepSlack)) {
        recordDecision(name, "passed at the app's size step, observed " + observedText, 0, steps);
        return true;
    }
    recordDecision(name, "failed, observed " + observedText, 0, steps);
    return false;
}

bool WindowControlService::writeGeometry(const AccessibilityElement& element, std::string_view attribute,
                                         const Rect& target, std::string_view name,
                                         WindowControlSteps& steps) const {
    // Any attribute other than the size is given the target's origin, so callers must pass either
    // the size or the position.
    const bool isSize = attribute == ax::attribute::size;
    const std::optional<AccessibilityValue> value =
        isSize ? accessibilitySize(target.size) : accessibilityPoint(target.origin);
    if (!value) {
        recordDecision(name, "Could not create window property value", 0, steps);
        return false;
    }
    const WallTime start = clock().wallNow();
    const AXError error = accessibility().setAttribute(element, attribute, *value);
    recordStep(name, error, std::nullopt, start, steps);
    // True means that the request was accepted, not that the window is at the target; that takes a
    // readFrame afterwards and a comparison in verifyFrameStep.
    return error == AXError::success;
}

WindowControlResult WindowControlService::logResult(WindowControlOperation operation,
                                                    const WindowDescriptor& window, bool succeeded,
                                                    WallTime start, WindowControlSteps steps,
                                                    std::optional<WindowFrameWriteEvidence> evidence) const {
    // The helper fills the result from the window, and the assignments below replace whatever it
    // put in those fields.
    WindowControlResult result = resultForWindow(window, true);
    result.id = makeID();
    result.operation = operation;
    result.succeeded = succeeded;
    result.elapsedMilliseconds = millisecondsSince(start);
    result.steps = std::move(steps);
    // This is a later clock reading than the one behind elapsedMilliseconds, so start plus the
    // elapsed time can fall slightly short of it.
    result.completedAt = clock().wallNow();
    result.frameWriteEvidence = std::move(evidence);
    // The focus a switch or a click gives is its last step and says where the user lands; the frames a layout
    // writes are its own detail, and its outcome counts the windows that did not land.
    logging::performance().log(
        operation == WindowControlOperation::focus ? LogLevel::notice : LogLevel::debug,
        "Window %{public}s for %{public}s finished in %{public}.*f ms with success "
        "%{bool,public}d",
        rawValue(operation), result.applicationName, 1, result.elapsedMilliseconds, succeeded);
    return result;
}

}  // namespace quorvane
