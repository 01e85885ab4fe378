#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "async/BackgroundPool.h"
#include "async/Executor.h"
#include "async/TimerScheduling.h"
#include "platform/EventSubscription.h"
#include "platform/Expected.h"
#include "platform/ProcessInformationReading.h"
#include "platform/x11/SystemAccessibilityClient.h"
#include "platform/x11/SystemAccessibilityTrust.h"
#include "platform/x11/SystemOverlayStacking.h"
#include "platform/x11/SystemPointer.h"
#include "platform/x11/SystemScreenCaptureAccess.h"
#include "platform/x11/SystemTaskbarListing.h"
#include "platform/x11/SystemWindowImages.h"
#include "platform/x11/SystemWindowList.h"
#include "platform/x11/SystemWorkspaceApplications.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DesktopOptions.h"

namespace quorvane {

class X11DesktopState;
class X11EventReader;

// The platform interfaces on a real X server under an EWMH window manager. Two connections: one answers
// the interfaces' requests (from any thread, one exchange at a time, each bounded by its deadline), the
// other feeds the event reader, which posts notifications and events to the main executor. The executor,
// the pool, the timers and the process information must outlive the desktop.
class X11Desktop {
public:
    static Expected<std::unique_ptr<X11Desktop>, X11ConnectError> connect(
        MainExecutor& mainExecutor, BackgroundPool& pool, TimerScheduling& timers,
        const ProcessInformationReading& processes, X11DesktopOptions options);
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    SystemAccessibilityClient& accessibility() { return accessibility_; }
    SystemWorkspaceApplications& applications() { return applications_; }
    SystemAccessibilityTrust& trust() { return trust_; }
    SystemWindowList& windowList() { return windowList_; }
    SystemPointer& pointer() { return pointer_; }
    SystemScreenCaptureAccess& screenCapture() { return screenCapture_; }
    SystemOverlayStacking& overlayStacking() { return overlayStacking_; }
    SystemTaskbarListing& taskbarListing() { return taskbarListing_; }
    // Window images over this desktop's window list and the given screens.
    std::unique_ptr<SystemWindowImages> makeWindowImages(ScreenListing& screens);

    // Calls `handler` on the main executor as soon as the RandR configuration changes, ahead of the
    // notifications of the window events that follow the change.
    EventSubscription observeDisplayChanges(std::function<void()> handler);
    // Calls `handler` on the event reader's thread as soon as the reader finds the connection to the server
    // broken (the server ended or dropped this client); at once when it already has. Rarely twice.
    EventSubscription observeConnectionLoss(std::function<void()> handler);

    // The application window an X window is, as the accessibility client names it, with its process;
    // none for a window that is not a client the desktop lists (a frame, a child of a client). Any thread.
    std::optional<std::pair<AccessibilityElement, std::int32_t>> listedWindow(std::uint32_t window) const;

    // Waits until every event the server sent before the call has been turned into notifications and
    // events on the main executor; false when that took longer than `timeout`.
    bool synchronize(std::chrono::milliseconds timeout);
    // How many X events the event reader has handled.
    std::uint64_t handledEvents() const;
    // How many round trips the interfaces' requests made (the event reader's not counted).
    std::uint64_t roundTrips() const;
    // How many requests with an answer they sent.
    std::uint64_t requests() const;

private:
    X11Desktop(std::shared_ptr<X11DesktopState> state, std::unique_ptr<X11Connection> events);

    std::shared_ptr<X11DesktopState> state_;
    SystemAccessibilityClient accessibility_;
    SystemWorkspaceApplications applications_;
    SystemAccessibilityTrust trust_;
    SystemWindowList windowList_;
    SystemPointer pointer_;
    SystemScreenCaptureAccess screenCapture_;
    SystemOverlayStacking overlayStacking_;
    SystemTaskbarListing taskbarListing_;
    std::unique_ptr<X11EventReader> reader_;  // last: stops first
};

}  // namespace quorvane
