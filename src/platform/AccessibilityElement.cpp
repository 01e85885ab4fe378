/*
 * Hashes elements into separate ranges, using the top two bits to mark applications and the whole
 * system.
 */
#include "platform/AccessibilityElement.h"

namespace quorvane {

std::uint64_t AccessibilityElement::hash() const {
    constexpr std::uint64_t applicationTag = std::uint64_t{1} << 62;
    constexpr std::uint64_t systemWideTag = std::uint64_t{1} << 63;
    switch (kind) {
        case AccessibilityElementKind::window:
            return windowToken;
        case AccessibilityElementKind::application:
            // The unsigned cast stops a negative pid from spreading its sign into the tag bits;
            // pid 1234 gives 2^62 + 1234.
            return applicationTag | static_cast<std::uint32_t>(processIdentifier);
        case AccessibilityElementKind::systemWide:
            return systemWideTag;
    }
    return systemWideTag;
}

}  // namespace quorvane
