#pragma once

#include <memory>

#include "platform/AccessibilityTrustProviding.h"

namespace quorvane {

class SimDesktopState;

// The simulated desktop's trust switch (SimDesktop::setTrusted). While it is off every accessibility call
// fails with apiDisabled.
class SimAccessibilityTrust final : public AccessibilityTrustProviding {
public:
    explicit SimAccessibilityTrust(std::shared_ptr<SimDesktopState> state);

    bool isTrusted(bool prompt) override;
    std::optional<std::string> windowManagerName() override;
    WindowManagerAbilities windowManagerAbilities() override;
    EventSubscription subscribeTrustChanges(std::function<void()> handler) override;

private:
    std::shared_ptr<SimDesktopState> state_;
};

}  // namespace quorvane
