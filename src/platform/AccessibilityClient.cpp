/*
 * Supplies default batch reads built from the client's single-call virtual methods, so an
 * implementation works without overriding them. A failed read stays in its own result and does not
 * stop the reads after it.
 */
#include "platform/AccessibilityClient.h"

#include "platform/AccessibilityNames.h"

namespace quorvane {

std::vector<MultipleAttributeRead> AccessibilityClient::copyApplicationsAttributes(
    const std::vector<std::int32_t>& pids, const std::vector<std::string_view>& attributes) {
    std::vector<MultipleAttributeRead> reads;
    reads.reserve(pids.size());
    // Results follow the order of pids, so callers can match them by index; a repeated pid is read
    // again.
    for (const std::int32_t pid : pids)
        reads.push_back(copyAttributes(AccessibilityElement::application(pid), attributes));
    return reads;
}

WindowScanRead AccessibilityClient::scanWindow(const AccessibilityElement& window,
                                               const std::vector<std::string_view>& attributes,
                                               bool withWindowNumber) {
    WindowScanRead read;
    read.attributes = copyAttributes(window, attributes);
    read.position = copyAttribute(window, ax::attribute::position);
    read.size = copyAttribute(window, ax::attribute::size);
    // When not requested, number keeps its default value.
    if (withWindowNumber) read.number = windowNumber(window);
    read.movable = isAttributeSettable(window, ax::attribute::position);
    read.resizable = isAttributeSettable(window, ax::attribute::size);
    return read;
}

}  // namespace quorvane
