#pragma once

#include <memory>

#include "platform/AccessibilityClient.h"

namespace quorvane {

class SimDesktopState;

// The accessibility interface of the simulated desktop. Every call is logged, can be failed, held or
// hooked by the test (see SimDesktop), and is answered from the world under its lock.
class SimAccessibilityClient final : public AccessibilityClient {
public:
    explicit SimAccessibilityClient(std::shared_ptr<SimDesktopState> state);

    AttributeRead copyAttribute(const AccessibilityElement& element, std::string_view attribute) override;
    MultipleAttributeRead copyAttributes(const AccessibilityElement& element,
                                         const std::vector<std::string_view>& attributes) override;
    SettableCheck isAttributeSettable(const AccessibilityElement& element,
                                      std::string_view attribute) override;
    AXError setAttribute(const AccessibilityElement& element, std::string_view attribute,
                         const AccessibilityValue& value) override;
    AXError performAction(const AccessibilityElement& element, std::string_view action) override;
    ProcessIdentifierRead pid(const AccessibilityElement& element) override;
    bool supportsWindowNumbers() const override;
    WindowNumberRead windowNumber(const AccessibilityElement& element) override;
    AXError setMessagingTimeout(const AccessibilityElement& element, double seconds) override;
    ObserverCreation createObserver(std::int32_t pid, AccessibilityNotificationHandler handler) override;

private:
    std::shared_ptr<SimDesktopState> state_;
};

}  // namespace quorvane
