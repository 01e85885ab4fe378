#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/AccessibilityTrustProviding.h"

namespace quorvane {

class X11DesktopState;

// Trusted while the connection holds and an EWMH window manager is in charge (_NET_SUPPORTING_WM_CHECK
// names a live window that names itself). Nothing on X11 asks the user: a prompt changes nothing. Changes
// are signalled when the window manager appears or goes and when the connection breaks.
class SystemAccessibilityTrust final : public AccessibilityTrustProviding {
public:
    explicit SystemAccessibilityTrust(std::shared_ptr<X11DesktopState> state);

    bool isTrusted(bool prompt) override;
    std::optional<std::string> windowManagerName() override;
    WindowManagerAbilities windowManagerAbilities() override;
    EventSubscription subscribeTrustChanges(std::function<void()> handler) override;

private:
    // Whether the session says it is Wayland's (XDG_SESSION_TYPE=wayland or WAYLAND_DISPLAY set) while the
    // server is XWayland. Asked of the server once, when it first answers.
    bool inWaylandSession();

    std::shared_ptr<X11DesktopState> state_;
    std::mutex waylandMutex_;
    std::optional<bool> waylandSession_;
};

}  // namespace quorvane
