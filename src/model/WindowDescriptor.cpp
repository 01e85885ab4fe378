/*
 * Turns what an accessibility scan read about a window into what the model works with: a
 * visibility class, texts to show, a list order and tests for change. Both sorts and
 * windowDescriptorPrecedes go through one key comparison, whose title part comes from
 * evidenceTitle, so the order depends on the privacy-safe form and not on the raw title. No state
 * is kept here: results follow from the descriptors passed in and, for ordering, from the user's
 * locale.
 */
#include "model/WindowDescriptor.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/DiagnosticTexts.h"
#include "model/DisplayPlacementGeometry.h"
#include "model/LocalizedText.h"
#include "model/UnicodeText.h"
#include "platform/AccessibilityNames.h"
#include "platform/ForeignTextBounds.h"

namespace quorvane {
namespace {

// The far edges are tested as well because finite parts can still overflow when added: in double
// arithmetic 1e308 plus 1e308 is infinite.
bool isFiniteFrame(const Rect& frame) {
    return std::isfinite(frame.origin.x) && std::isfinite(frame.origin.y) &&
           std::isfinite(frame.size.width) && std::isfinite(frame.size.height) &&
           std::isfinite(frame.maxX()) && std::isfinite(frame.maxY());
}

// The application name is only pointed to, so a key is usable only while its descriptor stays in
// place and unmoved. The title key is owned because evidenceTitle returns a temporary.
struct OrderKey {
    const std::string* applicationName;
    std::string titleKey;
    std::uint64_t elementHash;
};

OrderKey orderKey(const WindowDescriptor& window) {
    return {&window.applicationName, window.evidenceTitle(), window.id.accessibilityElementHash};
}

bool keyPrecedes(const OrderKey& a, const OrderKey& b, bool byElementHash) {
    if (*a.applicationName != *b.applicationName)
        return localizedCaseInsensitiveCompare(*a.applicationName, *b.applicationName) < 0;
    const int titleOrder = localizedCaseInsensitiveCompare(a.titleKey, b.titleKey);
    if (titleOrder != 0) return titleOrder < 0;
    // Without the hash, equal titles precede each other in neither direction, which lets the
    // stable sort keep their order. With it, hash 5 goes before hash 9.
    return byElementHash && a.elementHash < b.elementHash;
}

void stableSortByOrder(std::vector<WindowDescriptor>& windows, bool byElementHash) {
    // The keys cost a privacy check each, so they are made once per window rather than per comparison.
    std::vector<OrderKey> keys;
    keys.reserve(windows.size());
    for (const WindowDescriptor& window : windows) keys.push_back(orderKey(window));
    std::vector<std::size_t> order(windows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts positions instead of descriptors, so the keys stay lined up with the windows they were
    // made from.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return keyPrecedes(keys[a], keys[b], byElementHash);
    });
    std::vector<WindowDescriptor> sorted;
    sorted.reserve(windows.size());
    // Moving has to wait until sorting is done, since the keys point at the names inside these
    // descriptors. Each position occurs once, so no descriptor is moved twice: an order of 2, 0, 1
    // puts windows[2] first.
    for (std::size_t index : order) sorted.push_back(std::move(windows[index]));
    windows = std::move(sorted);
}

}  // namespace

// The result is never otherSpace, which cannot be told from these three inputs.
WindowVisibility classify(bool isStandard, bool isMinimized, const std::optional<Rect>& frame) {
    if (!isStandard) return WindowVisibility::nonstandard;
    if (isMinimized) return WindowVisibility::minimized;
    if (!frame) return WindowVisibility::missingFrame;
    // Must come before the size test: an infinite width would pass as positive, and a NaN width,
    // which is not greater than 0, would be reported as zero-sized.
    if (frame->isNull() || frame->isInfinite() || !isFiniteFrame(*frame))
        return WindowVisibility::invalidFrame;
    // Both sides must be positive, so 800 by 0 and 800 by -5 both end up as zeroSized.
    if (frame->size.width > 0 && frame->size.height > 0) return WindowVisibility::visibleCandidate;
    return WindowVisibility::zeroSized;
}

bool WindowAutomationMetadata::hasValidFrame() const {
    return frame && DisplayPlacementGeometry::isValidFrame(*frame);
}

bool WindowAutomationMetadata::isLayoutEquivalent(const WindowAutomationMetadata& other) const {
    return id == other.id && bundleIdentifier == other.bundleIdentifier &&
           hasPersistentBundleIdentifier == other.hasPersistentBundleIdentifier && role == other.role &&
           subrole == other.subrole && hasValidFrame() == other.hasValidFrame() &&
           isMinimized == other.isMinimized && visibility == other.visibility &&
           fullScreen == other.fullScreen && movable == other.movable && resizable == other.resizable;
}

WindowAutomationMetadata WindowDescriptor::automationMetadata() const {
    // Filled by position, so the order must match the field declarations of
    // WindowAutomationMetadata. Swapping neighbours of the same type, such as role and subrole or
    // movable and resizable, would still compile.
    return {id,         bundleIdentifier, hasPersistentBundleIdentifier,
            role,       subrole,          accessibilityIdentifier,
            frame,      isMinimized,      visibility,
            fullScreen, movable,          resizable};
}

std::string WindowDescriptor::displayTitle() const {
    // A title that the privacy check would alter is replaced as a whole by the application name;
    // the altered form is not shown here.
    if (title && !isBlank(*title) &&
        privacySafeWindowTitle(title, document, accessibilityIdentifier) == *title)
        return *title;
    return applicationName;
}

std::string WindowDescriptor::windowType() const {
    // Takes the optional by reference so that the view points into the descriptor's own string; a
    // by-value parameter would leave it dangling.
    const auto view = [](const std::optional<std::string>& name) -> std::optional<std::string_view> {
        if (name) return *name;
        return std::nullopt;
    };
    return std::string(ax::windowTypeWords(view(role), view(subrole)));
}

std::string WindowDescriptor::evidenceTitle() const {
    // Only an absent or empty title becomes "Untitled". One made of spaces still goes through the
    // privacy check, whereas displayTitle treats it as blank.
    if (!title || title->empty()) return "Untitled";
    return privacySafeWindowTitle(title, document, accessibilityIdentifier);
}

std::string WindowDescriptor::frameDescription() const {
    if (!frame) return "Unavailable";
    // A width of -800 is shown as 800, and an x of 99.6 as 100.
    return fmt::format("{:.0f}, {:.0f} · {:.0f} × {:.0f}", frame->origin.x, frame->origin.y,
                       std::fabs(frame->size.width), std::fabs(frame->size.height));
}

// The metadata comparison includes the exact frame, so a move of one point counts as a change
// here, though isLayoutEquivalent ignores it.
bool WindowDescriptor::isEquivalent(const WindowDescriptor& other) const {
    return automationMetadata() == other.automationMetadata() && applicationName == other.applicationName &&
           title == other.title && accessibilityIdentifier == other.accessibilityIdentifier &&
           document == other.document && isFocused == other.isFocused &&
           windowServerIdentity == other.windowServerIdentity;
}

std::optional<WindowIdentifier> focusedWindowIdentifier(const std::vector<WindowDescriptor>& windows) {
    std::optional<WindowIdentifier> found;
    for (const WindowDescriptor& window : windows) {
        if (!window.isFocused || window.isMinimized) continue;
        // A second match ends the scan without an answer, so list order never picks between two
        // focused windows.
        if (found) return std::nullopt;
        found = window.id;
    }
    return found;
}

// Builds both keys on each call, including the privacy check, so sorting a whole list is cheaper
// through sortWindowDescriptors.
bool windowDescriptorPrecedes(const WindowDescriptor& a, const WindowDescriptor& b) {
    return keyPrecedes(orderKey(a), orderKey(b), true);
}

void sortWindowDescriptors(std::vector<WindowDescriptor>& windows) {
    stableSortByOrder(windows, true);
}

void sortWindowDescriptorsByNameAndTitle(std::vector<WindowDescriptor>& windows) {
    stableSortByOrder(windows, false);
}

RunningApplicationInfo RunningApplicationInfo::make(std::int32_t processIdentifier,
                                                    const std::optional<std::string>& bundleIdentifier,
                                                    const std::optional<std::string>& localizedName) {
    RunningApplicationInfo info;
    info.processIdentifier = processIdentifier;
    info.hasPersistentBundleIdentifier = bundleIdentifier && !isBlank(*bundleIdentifier);
    // The fallback holds the process identifier and so does not outlast the process, which is why
    // the flag above is false for it. Process 412 with a blank identifier gets "unknown.412".
    info.bundleIdentifier =
        info.hasPersistentBundleIdentifier
            ? std::string(utf8Prefix(*bundleIdentifier, maximumApplicationIdentifierBytes))
            : "unknown." + std::to_string(processIdentifier);
    // Reads the identifier chosen above, so it must come after it. Only an absent name falls back;
    // an empty one stays empty.
    info.name = localizedName ? std::string(utf8Prefix(*localizedName, maximumWindowTextBytes))
                              : info.bundleIdentifier;
    return info;
}

bool isStandardApplicationWindow(const std::optional<std::string>& role,
                                 const std::optional<std::string>& subrole,
                                 const std::optional<std::string>& accessibilityIdentifier) {
    // An absent role or subrole compares unequal to the constant, so a window whose role could not
    // be read is not standard.
    if (role != ax::role::window || subrole != ax::subrole::standardWindow) return false;
    const std::string identifier = accessibilityIdentifier.value_or("");
    return identifier != "open-panel" && identifier != "save-panel";
}

}  // namespace quorvane
