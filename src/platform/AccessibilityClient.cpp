#include "platform/AccessibilityClient.h"

#include "platform/AccessibilityNames.h"

namespace quorvane {

WindowScanRead AccessibilityClient::scanWindow(const AccessibilityElement& window,
                                               const std::vector<std::string_view>& attributes,
                                               bool withWindowNumber) {
    WindowScanRead read;
    read.attributes = copyAttributes(window, attributes);
    read.position = copyAttribute(window, ax::attribute::position);
    read.size = copyAttribute(window, ax::attribute::size);
    if (withWindowNumber) read.number = windowNumber(window);
    read.movable = isAttributeSettable(window, ax::attribute::position);
    read.resizable = isAttributeSettable(window, ax::attribute::size);
    return read;
}

}  // namespace quorvane
