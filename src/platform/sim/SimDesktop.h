#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "async/Executor.h"
#include "async/ThreadSleeping.h"
#include "async/VirtualClock.h"
#include "platform/AccessibilityElement.h"
#include "platform/WindowManagerAbilities.h"
#include "platform/WorkspaceApplicationsProviding.h"
#include "platform/sim/SimAccessibilityClient.h"
#include "platform/sim/SimAccessibilityTrust.h"
#include "platform/sim/SimCalls.h"
#include "platform/sim/SimHotKeys.h"
#include "platform/sim/SimKeyboardLayout.h"
#include "platform/sim/SimPointer.h"
#include "platform/sim/SimProcessInformation.h"
#include "platform/sim/SimWindowList.h"
#include "platform/sim/SimWorkspaceApplications.h"
#include "platform/sim/SimWorld.h"

namespace quorvane {

class SimDesktop;
class SimDesktopState;

// Adds windows to one application of a SimDesktop: `desktop.addApplication({...}).addWindow({...})`.
class SimApplicationBuilder {
public:
    SimApplicationBuilder(SimDesktop& desktop, std::int32_t pid) : desktop_(&desktop), pid_(pid) {}

    SimApplicationBuilder& addWindow(SimWindow properties = {});

    std::int32_t pid() const { return pid_; }
    AccessibilityElement element() const { return AccessibilityElement::application(pid_); }
    // The windows added through this builder, in the order they were added.
    const std::vector<AccessibilityElement>& windows() const { return windows_; }
    AccessibilityElement window(std::size_t index) const { return windows_.at(index); }

private:
    SimDesktop* desktop_;
    std::int32_t pid_;
    std::vector<AccessibilityElement> windows_;
};

// A deterministic in-memory desktop behind every platform interface, for tests and benchmarks. Time is
// the VirtualClock's; notifications and application events are delivered as jobs on the main executor,
// to the observers and subscribers registered when the change happened.
//
// Changes made through this class are what the user or the applications do, and are announced the way a
// platform announces them (moves, resizes, minimising, windows appearing and closing, focus, launches,
// activation). Every method is thread safe. The executor and the clock must outlive the desktop and the
// observers made from it; threads calling into the desktop (held ones included) must be joined before
// it goes.
class SimDesktop {
public:
    SimDesktop(MainExecutor& mainExecutor, VirtualClock& clock);

    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    // --- the world ---

    // A running application (announced as launched); throws std::invalid_argument for a pid in use.
    SimApplicationBuilder addApplication(SimApplication properties = {});
    // A new window in front of the others, focused in its application unless minimised; throws
    // std::invalid_argument when the process does not run.
    AccessibilityElement addWindow(std::int32_t pid, SimWindow properties = {});
    // An application that launching its identifier starts; the identifier must be set.
    void install(SimInstallableApplication application);

    void terminateApplication(std::int32_t pid);
    bool activateApplication(std::int32_t pid);
    void hideApplication(std::int32_t pid);
    void unhideApplication(std::int32_t pid);
    void setEnhancedUserInterface(std::int32_t pid, std::optional<bool> value);

    void destroyWindow(const AccessibilityElement& window);
    void moveWindow(const AccessibilityElement& window, Point position);
    // The size passes the window's size limits and step, as for a write.
    void resizeWindow(const AccessibilityElement& window, Size size);
    void setMinimized(const AccessibilityElement& window, bool minimized);
    void setFullScreen(const AccessibilityElement& window, bool fullScreen);
    // The window manager maximises the window to `frame` (its work area, or the work area's height alone),
    // or with none returns a maximised window to its frame from before; announced as moves and resizes.
    void setMaximized(const AccessibilityElement& window, std::optional<Rect> frame);
    // Raises the window and makes it its application's focused window (under X11 focus: the active
    // window, its application frontmost).
    void focusWindow(const AccessibilityElement& window);
    void setTitle(const AccessibilityElement& window, std::optional<std::string> title);
    void moveWindowToSpace(const AccessibilityElement& window, int space);
    // Changes a live window without any announcement: settable flags, limits, behaviour, roles and the
    // like. Use the methods above for changes a platform would announce.
    void configureWindow(const AccessibilityElement& window, const std::function<void(SimWindow&)>& change);

    // SimFocusMode::application when not set.
    void setFocusMode(SimFocusMode mode);
    void switchToSpace(int space);
    void setTrusted(bool trusted);
    // Whether answering a trust prompt grants trust (after the prompting call returns).
    void setGrantsTrustOnPrompt(bool grants);
    // The name the window manager publishes (`_NET_WM_NAME` on its check window); none by default.
    void setWindowManagerName(std::optional<std::string> name);
    // What the window manager says it can do; everything by default. Only reported: the simulated windows
    // stay listed and minimisable. Except `restoresWithoutFocus`: under X11 focus, the system's restore
    // focuses the window it shows again without it.
    void setWindowManagerAbilities(WindowManagerAbilities abilities);
    void setPointerLocation(Point location);
    void setWindowNumbersSupported(bool supported);

    // --- reading the world ---

    std::optional<SimWindow> window(const AccessibilityElement& window) const;
    // Live windows of the process in stacking order (front to back), on every desktop.
    std::vector<AccessibilityElement> windowsOf(std::int32_t pid) const;
    std::optional<RunningApplication> application(std::int32_t pid) const;
    std::optional<std::int32_t> frontmostPid() const;
    int currentSpace() const;
    int trustPromptCount() const;
    // The messaging timeout set on the element, else the one set on the system-wide element.
    std::optional<double> messagingTimeout(const AccessibilityElement& element) const;
    // Observers of the process that have not been stopped.
    int observerCount(std::int32_t pid) const;

    // --- scripts, hooks and the call log ---

    // Matching calls fail with `code` (`times` calls, or all of them). A script naming an attribute also
    // fails just that attribute inside a multiple read. Scripts are tried in the order they were added.
    void failCalls(SimCallMatcher matcher, AXError code, std::optional<int> times = std::nullopt);
    // Matching attribute reads (alone or inside a multiple read) answer `answer` instead: a value of
    // another type, success without a value, or an error. Tried together with the failures above.
    void answerReads(SimCallMatcher matcher, AttributeRead answer, std::optional<int> times = std::nullopt);
    // Runs `action` on the calling thread when the `occurrence`-th matching call arrives, before the call
    // is answered, so the call sees whatever the action changed: a window that dies in the middle of an
    // operation is `onCall({.kind = SimCallKind::setAttribute, .element = w}, [&] { destroyWindow(w); })`.
    void onCall(SimCallMatcher matcher, std::function<void()> action, int occurrence = 1);
    // Reads of the whole desktop (running applications, the frontmost one, the on-screen windows) fail with
    // `error` (`times` reads, or all of them), as when the window system does not answer.
    void failDesktopReads(DesktopReadError error, std::optional<int> times = std::nullopt);
    // Holds matching calls until the returned hang is released.
    SimHang hangCalls(SimCallMatcher matcher);
    // Matching calls take `latency` before they are answered, slept through `sleeper` on the calling
    // thread, as on a slow or busy window system. The sleeper must outlive the desktop's calls.
    void slowCalls(SimCallMatcher matcher, Duration latency, ThreadSleeping& sleeper);
    void clearScripts();

    std::vector<SimCallRecord> callLog() const;
    std::vector<SimCallRecord> calls(const SimCallMatcher& matcher) const;
    void clearCallLog();

    // --- the platform interfaces ---

    SimAccessibilityClient& accessibility() { return accessibility_; }
    SimWorkspaceApplications& applications() { return applications_; }
    SimAccessibilityTrust& trust() { return trust_; }
    SimWindowList& windowList() { return windowList_; }
    SimPointer& pointer() { return pointer_; }
    SimProcessInformation& processes();
    SimHotKeys& hotKeys() { return hotKeys_; }
    SimKeyboardLayout& keyboardLayout() { return keyboardLayout_; }

private:
    // Runs `change` on a live window; throws std::invalid_argument when it is gone.
    template <class Change>
    void changeWindow(const AccessibilityElement& window, Change&& change);
    template <class Change>
    void changeApplication(std::int32_t pid, Change&& change);

    std::shared_ptr<SimDesktopState> state_;
    SimAccessibilityClient accessibility_;
    SimWorkspaceApplications applications_;
    SimAccessibilityTrust trust_;
    SimWindowList windowList_;
    SimPointer pointer_;
    SimHotKeys hotKeys_;
    SimKeyboardLayout keyboardLayout_;
};

}  // namespace quorvane
