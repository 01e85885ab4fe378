#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "async/WallTime.h"
#include "model/RawValueEnum.h"
#include "model/WindowIdentifier.h"
#include "platform/Uuid.h"

namespace quorvane {

// What happened to an application or one of its windows. The raw value is also the display text.
enum class WindowObservationEventKind {
    applicationLaunched,
    applicationTerminated,
    applicationShown,
    applicationHidden,
    windowCreated,
    windowDestroyed,
    windowCreatedByReconciliation,
    windowDestroyedByReconciliation,
    windowFocused,
    windowMinimized,
    windowRestored,
    windowMoved,
    windowResized,
    windowTitleChanged,
    accessibilityReconciliation,
    activationReconciliation,
};

constexpr RawValueTable<WindowObservationEventKind, 16> rawValueTable(
    std::type_identity<WindowObservationEventKind>) {
    using K = WindowObservationEventKind;
    return {"WindowObservationEventKind",
            {{{K::applicationLaunched, "Application launched"},
              {K::applicationTerminated, "Application terminated"},
              {K::applicationShown, "Application shown"},
              {K::applicationHidden, "Application hidden"},
              {K::windowCreated, "Window created"},
              {K::windowDestroyed, "Window destroyed"},
              {K::windowCreatedByReconciliation, "Window created by reconciliation"},
              {K::windowDestroyedByReconciliation, "Window destroyed by reconciliation"},
              {K::windowFocused, "Window focused"},
              {K::windowMinimized, "Window minimized"},
              {K::windowRestored, "Window restored"},
              {K::windowMoved, "Window moved"},
              {K::windowResized, "Window resized"},
              {K::windowTitleChanged, "Window title changed"},
              {K::accessibilityReconciliation, "Window list reconciliation"},
              {K::activationReconciliation, "Activation reconciliation"}}}};
}

constexpr bool isCreation(WindowObservationEventKind kind) {
    return kind == WindowObservationEventKind::windowCreated ||
           kind == WindowObservationEventKind::windowCreatedByReconciliation;
}
constexpr bool isDestruction(WindowObservationEventKind kind) {
    return kind == WindowObservationEventKind::windowDestroyed ||
           kind == WindowObservationEventKind::windowDestroyedByReconciliation;
}
constexpr bool isReconciliation(WindowObservationEventKind kind) {
    return kind == WindowObservationEventKind::windowCreatedByReconciliation ||
           kind == WindowObservationEventKind::windowDestroyedByReconciliation;
}

// The window an observer event is about.
struct ObservedWindow {
    WindowIdentifier identifier;
    // Role and subrole joined by " / ", or "Unknown".
    std::string windowType;

    friend bool operator==(const ObservedWindow&, const ObservedWindow&) = default;
};

// One recorded observation event.
struct WindowObservationEvent {
    Uuid id;
    WindowObservationEventKind kind = WindowObservationEventKind::windowCreated;
    std::string applicationName;
    std::string bundleIdentifier;
    std::int32_t processIdentifier = 0;
    std::optional<WindowIdentifier> windowIdentifier;
    std::optional<std::string> windowType;
    WallTime occurredAt;

    // "Kind · Name · PID n", then " · window <hash>" and " · <type>" when present.
    std::string description() const;

    friend bool operator==(const WindowObservationEvent&, const WindowObservationEvent&) = default;
};

// One failed accessibility step of a window observer.
struct WindowObservationIssue {
    Uuid id;
    std::string applicationName;
    std::string bundleIdentifier;
    std::int32_t processIdentifier = 0;
    // The window type, or "Application or unknown window" for steps on the application element.
    std::string windowType;
    std::string operation;
    // Absent when the call succeeded with an unusable value.
    std::optional<std::int32_t> errorCode;
    std::string message;

    // "Name · bundle · type · operation · message", then " · " and the status in words with its code when
    // there is one.
    std::string description() const;

    friend bool operator==(const WindowObservationIssue&, const WindowObservationIssue&) = default;
};

// What an observer can currently report by notification.
struct WindowObservationCapabilities {
    bool observesCreation = false;
    bool observesDestruction = false;

    friend bool operator==(const WindowObservationCapabilities&,
                           const WindowObservationCapabilities&) = default;
};

// The application-level notifications an observer has registered.
struct WindowApplicationSubscriptions {
    bool observesCreation = false;
    bool observesFocus = false;

    friend bool operator==(const WindowApplicationSubscriptions&,
                           const WindowApplicationSubscriptions&) = default;
};

}  // namespace quorvane
