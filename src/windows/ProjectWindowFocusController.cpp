/*
 * Brings a window to the front in two stages: the activation of its application on the calling
 * thread, then the focus sequence of the service on the background pool. One lease, fetched at the
 * start, governs the expected echo, the activation and the sequence. The settable check goes to
 * the same pool but needs no lease.
 */
#include "windows/ProjectWindowFocusController.h"

#include <utility>

#include "async/OnBackground.h"
#include "platform/AccessibilityNames.h"

namespace quorvane {

ProjectWindowFocusController::ProjectWindowFocusController(WindowControlService& service,
                                                           LeaseProvider geometryLease,
                                                           Environment environment)
    : service_(service), geometryLease_(std::move(geometryLease)), environment_(environment) {}

Task<WindowControlResult> ProjectWindowFocusController::focusWindow(WindowDescriptor window) {
    // Every duration of the result counts from here, the activation included.
    const WallTime start = environment_.clock->wallNow();
    std::shared_ptr<GeometryWriteLease> lease = geometryLease_ ? geometryLease_() : nullptr;
    // A lapsed lease (displays are changing) activates nothing; the focus sequence then skips its writes.
    if (environment_.echoes != nullptr && isAbsentOrValid(lease))
        environment_.echoes->expect(window.id, WindowObservationEventKind::windowFocused);
    const bool activated =
        isAbsentOrValid(lease) && environment_.applications->activate(window.processIdentifier);
    WindowControlService& service = service_;
    // The lambda may hold references because the window, a by-value parameter, and the lease live
    // in the coroutine's frame, which stays until the awaited work is done.
    co_return co_await onBackground(*environment_.pool, [&service, &window, activated, start, &lease] {
        return service.focus(window, activated, start, lease);
    });
}

Task<bool> ProjectWindowFocusController::canFocus(WindowDescriptor window) {
    WindowControlService& service = service_;
    co_return co_await onBackground(*environment_.pool, [&service, &window] {
        const SettableCheck check = service.accessibility().isAttributeSettable(
            window.accessibilityElement.rawValue, ax::attribute::focused);
        return check.error != AXError::success || check.settable;
    });
}

}  // namespace quorvane
