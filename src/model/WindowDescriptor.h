#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "model/PersistedWindowRecord.h"
#include "model/RawValueEnum.h"
#include "model/WindowIdentifier.h"
#include "platform/AccessibilityElement.h"
#include "platform/Geometry.h"

namespace quorvane {

// The accessibility element of a window, used for every later read and write.
struct WindowAccessibilityElement {
    AccessibilityElement rawValue;
};

// How a window can be managed.
enum class WindowVisibility {
    visibleCandidate,
    minimized,
    nonstandard,
    missingFrame,
    zeroSized,
    invalidFrame,
    otherSpace
};

constexpr RawValueTable<WindowVisibility, 7> rawValueTable(std::type_identity<WindowVisibility>) {
    return {"WindowVisibility",
            {{{WindowVisibility::visibleCandidate, "visibleCandidate"},
              {WindowVisibility::minimized, "minimized"},
              {WindowVisibility::nonstandard, "nonstandard"},
              {WindowVisibility::missingFrame, "missingFrame"},
              {WindowVisibility::zeroSized, "zeroSized"},
              {WindowVisibility::invalidFrame, "invalidFrame"},
              {WindowVisibility::otherSpace, "otherSpace"}}}};
}

// Only visible candidates and minimised windows are managed.
constexpr bool isManageable(WindowVisibility visibility) {
    return visibility == WindowVisibility::visibleCandidate || visibility == WindowVisibility::minimized;
}

// The classification of a window, first match wins: not standard, minimised (no frame needed), no frame,
// a null, infinite or non-finite frame, a positive size, else zero-sized.
WindowVisibility classify(bool isStandard, bool isMinimized, const std::optional<Rect>& frame);

// The outcome of a yes/no accessibility query, with why it could not be answered.
struct WindowBooleanState {
    enum class Kind {
        known,        // answered with `value`
        failed,       // failed with accessibility error `code`
        unknown,      // succeeded without a boolean, or answered "no value"
        unsupported,  // the attribute is unsupported or not implemented
    };

    Kind kind = Kind::unknown;
    bool value = false;
    int code = 0;

    static constexpr WindowBooleanState known(bool answer) { return {Kind::known, answer, 0}; }
    static constexpr WindowBooleanState failed(int errorCode) { return {Kind::failed, false, errorCode}; }
    static constexpr WindowBooleanState unknown() { return {}; }
    static constexpr WindowBooleanState unsupported() { return {Kind::unsupported, false, 0}; }

    friend bool operator==(const WindowBooleanState&, const WindowBooleanState&) = default;
};

// The facts of one window that eligibility and layout decisions read.
struct WindowAutomationMetadata {
    WindowIdentifier id;
    std::string bundleIdentifier;
    bool hasPersistentBundleIdentifier = false;
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    std::optional<std::string> accessibilityIdentifier;
    // Global top-left coordinates, in points.
    std::optional<Rect> frame;
    bool isMinimized = false;
    WindowVisibility visibility = WindowVisibility::missingFrame;
    WindowBooleanState fullScreen;
    WindowBooleanState movable;
    WindowBooleanState resizable;

    // The frame is present, finite with finite far edges, of positive size and not the infinite
    // rectangle: the test a frame must pass to be stored in a window record.
    bool hasValidFrame() const;

    // Equal in everything layout decisions depend on: all fields but the accessibility identifier, with the
    // frame compared only by validity, so a window that merely moved or was resized stays equivalent.
    bool isLayoutEquivalent(const WindowAutomationMetadata& other) const;

    friend bool operator==(const WindowAutomationMetadata&, const WindowAutomationMetadata&) = default;
};

// Everything one accessibility scan learned about a window. No value equality.
struct WindowDescriptor {
    // The store's display topology generation under which the window was observed; absent fresh from a scan.
    std::optional<std::uint64_t> observationTopologyGeneration;
    WindowIdentifier id;
    WindowAccessibilityElement accessibilityElement;
    std::int32_t processIdentifier = 0;
    // "unknown." and the process identifier when the application has none.
    std::string bundleIdentifier;
    bool hasPersistentBundleIdentifier = false;
    std::string applicationName;
    std::optional<std::string> title;
    std::optional<std::string> accessibilityIdentifier;
    std::optional<std::string> document;
    std::optional<std::string> role;
    std::optional<std::string> subrole;
    // Global top-left coordinates, in points; absent unless position and size were both read.
    std::optional<Rect> frame;
    std::optional<WindowServerIdentity> windowServerIdentity;
    bool isMinimized = false;
    // Focused, its application frontmost, and not minimised.
    bool isFocused = false;
    WindowVisibility visibility = WindowVisibility::missingFrame;
    WindowBooleanState fullScreen;
    WindowBooleanState movable;
    WindowBooleanState resizable;

    // The twelve fields that eligibility and layout decisions read, copied unchanged.
    WindowAutomationMetadata automationMetadata() const;

    // The title when it is not blank and its privacy-safe form is the title itself; else the application
    // name.
    std::string displayTitle() const;

    // The X11 window type in words ("normal window", "dialog", "utility", "unknown"); empty when neither
    // role nor subrole is known.
    std::string windowType() const;

    // The title that evidence records show: "Untitled" when it is absent or empty, else its
    // privacy-safe form.
    std::string evidenceTitle() const;

    // "x, y · width × height" rounded to whole points (size standardised), or "Unavailable".
    std::string frameDescription() const;

    // Equal automation metadata, application name, title, identifier, document, focus and window-server
    // identity: the test for "this window changed". Ignores the element and the topology generation.
    bool isEquivalent(const WindowDescriptor& other) const;
};

// The identifier of the only focused, non-minimised window of the list; absent when none or several.
std::optional<WindowIdentifier> focusedWindowIdentifier(const std::vector<WindowDescriptor>& windows);

// The order in which window lists are shown and kept: application name, then the privacy-safe title
// ("Untitled" when there is none), both case-insensitively under the user's locale, then element hash.
// Application names that differ only in letter case are neither before nor after each other.
bool windowDescriptorPrecedes(const WindowDescriptor& a, const WindowDescriptor& b);

// Stable sort by windowDescriptorPrecedes.
void sortWindowDescriptors(std::vector<WindowDescriptor>& windows);

// Stable sort by application name and title key alone: windows whose keys compare the same keep their
// order.
void sortWindowDescriptorsByNameAndTitle(std::vector<WindowDescriptor>& windows);

// One application whose windows are scanned.
struct RunningApplicationInfo {
    std::int32_t processIdentifier = 0;
    // The application's own identifier when not blank (kept untrimmed), else "unknown." and the process.
    std::string bundleIdentifier;
    bool hasPersistentBundleIdentifier = false;
    // The localised name; the chosen bundleIdentifier when the application has none.
    std::string name;

    // The application's own identifier when it is not blank, else "unknown." and the process identifier;
    // the localised name, else the chosen identifier. Both are cut to the bounds of foreign texts.
    static RunningApplicationInfo make(std::int32_t processIdentifier,
                                       const std::optional<std::string>& bundleIdentifier,
                                       const std::optional<std::string>& localizedName);

    friend bool operator==(const RunningApplicationInfo&, const RunningApplicationInfo&) = default;
};

// Role "AXWindow", subrole "AXStandardWindow", and not an open or save panel ("open-panel",
// "save-panel", compared exactly).
bool isStandardApplicationWindow(const std::optional<std::string>& role,
                                 const std::optional<std::string>& subrole,
                                 const std::optional<std::string>& accessibilityIdentifier);

}  // namespace quorvane
