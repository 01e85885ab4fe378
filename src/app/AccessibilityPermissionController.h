#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/Observable.h"
#include "platform/WindowManagerAbilities.h"

namespace quorvane {

class AccessibilityTrustProviding;

// The single holder of the trust the system needs, which here is a running window manager that follows
// the EWMH standard: asks the platform, keeps the answer as an observable status with the window
// manager's name, tells one listener about every real change and logs each check under "permissions".
// Main thread only.
class AccessibilityPermissionController {
public:
    enum class Status { unknown, notTrusted, requested, trusted };

    explicit AccessibilityPermissionController(AccessibilityTrustProviding& client) : client_(client) {}
    AccessibilityPermissionController(const AccessibilityPermissionController&) = delete;
    AccessibilityPermissionController& operator=(const AccessibilityPermissionController&) = delete;

    // The status's raw value ("unknown", "notTrusted", "requested", "trusted").
    static std::string_view rawValue(Status status);
    // None for any other string.
    static std::optional<Status> fromRawValue(std::string_view raw);

    // What a person reads for the status in the log: "unknown", "no window manager", "waiting for a
    // window manager", "window manager running".
    static std::string_view words(Status status);

    const Observable<Status>& status() const { return status_; }

    // The name the window manager published when the trust was last found; none without one.
    const std::optional<std::string>& windowManagerName() const { return windowManagerName_; }
    // What the window manager said it can do when the trust was last found; everything without one.
    const WindowManagerAbilities& windowManagerAbilities() const { return windowManagerAbilities_; }
    // "<name> is managing windows", or "A window manager is managing windows" when it published no name.
    std::string managingWindowsText() const;

    // The ordinary check, never prompting.
    void refresh(std::string_view source);
    // The user's request for access; a prompt changes nothing on this platform but is still asked for.
    void request();
    // Records a check result; `source` is only logged.
    void update(Status status, std::string_view source);
    // There is no settings pane to open for this trust: does nothing.
    void openSystemSettings() {}

    // Told the new status after every real change, synchronously inside `update`.
    std::function<void(Status)> onStatusChanged;

private:
    AccessibilityTrustProviding& client_;
    Observable<Status> status_{Status::unknown};
    std::optional<std::string> windowManagerName_;
    WindowManagerAbilities windowManagerAbilities_;
};

// "<name> is managing windows", or "A window manager is managing windows" without a name.
std::string windowManagerManagingText(const std::optional<std::string>& name);

// What a Wayland session hides from Quorvane, among the window manager's shortfalls.
inline constexpr std::string_view waylandSessionText =
    "This is a Wayland session: Quorvane sees only X11 windows, not native Wayland ones, and its shortcuts "
    "work only while an X11 window has the focus.";

// One sentence for each thing the system needs that the window manager named `name` does not do, saying
// what will not work; none when it does all.
std::vector<std::string> windowManagerShortfalls(const WindowManagerAbilities& abilities,
                                                 const std::optional<std::string>& name);

}  // namespace quorvane
