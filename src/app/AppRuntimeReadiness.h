#pragma once

#include <string>

namespace quorvane {

// What the runtime can do at the moment.
struct AppRuntimeReadiness {
    enum class Kind { degraded, starting, waitingForAccessibility, ready, paused, stopped };

    Kind kind = Kind::starting;
    std::string message{};  // degraded only: the start-up recovery's failure

    static AppRuntimeReadiness degraded(std::string message) { return {Kind::degraded, std::move(message)}; }
    static AppRuntimeReadiness starting() { return {Kind::starting}; }
    static AppRuntimeReadiness waitingForAccessibility() { return {Kind::waitingForAccessibility}; }
    static AppRuntimeReadiness ready() { return {Kind::ready}; }
    static AppRuntimeReadiness paused() { return {Kind::paused}; }
    static AppRuntimeReadiness stopped() { return {Kind::stopped}; }

    friend bool operator==(const AppRuntimeReadiness&, const AppRuntimeReadiness&) = default;
};

// Which kinds of work the runtime admits.
struct AppRuntimeCapabilityPolicy {
    bool observesWindows = false;
    bool admitsExplicitCommands = false;
    bool admitsPassiveAutomation = false;
    bool registersShortcuts = false;

    // Everything when ready; all but passive automation when paused; nothing otherwise.
    static AppRuntimeCapabilityPolicy forReadiness(const AppRuntimeReadiness& readiness) {
        switch (readiness.kind) {
            case AppRuntimeReadiness::Kind::ready:
                return {true, true, true, true};
            case AppRuntimeReadiness::Kind::paused:
                return {true, true, false, true};
            default:
                return {};
        }
    }

    friend bool operator==(const AppRuntimeCapabilityPolicy&, const AppRuntimeCapabilityPolicy&) = default;
};

}  // namespace quorvane
