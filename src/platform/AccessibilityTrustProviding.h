#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/EventSubscription.h"
#include "platform/WindowManagerAbilities.h"

namespace quorvane {

// Whether the system may use the accessibility interface on other applications' windows.
class AccessibilityTrustProviding {
public:
    virtual ~AccessibilityTrustProviding() = default;

    // The current trust. With `prompt` the platform may ask the user to grant it; the answer is still the
    // trust at the moment of the call. Any thread.
    virtual bool isTrusted(bool prompt) = 0;

    // The name the running window manager publishes for itself (`_NET_WM_NAME` on its supporting-check
    // window); none when none runs or it publishes no name. Any thread.
    virtual std::optional<std::string> windowManagerName() = 0;

    // What the running window manager says it can do; everything when none runs. Any thread.
    virtual WindowManagerAbilities windowManagerAbilities() = 0;

    // Called on the main thread when the platform's accessibility state may have changed; the handler
    // re-reads the trust itself.
    virtual EventSubscription subscribeTrustChanges(std::function<void()> handler) = 0;
};

}  // namespace quorvane
