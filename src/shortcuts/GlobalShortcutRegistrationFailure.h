#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/ProjectID.h"
#include "model/ShortcutChord.h"
#include "platform/Uuid.h"

namespace quorvane {

// Why a project's shortcut could not be registered. Build the cases with the named constructors; two
// failures are equal when case and value are.
struct GlobalShortcutRegistrationFailure {
    enum class Kind {
        conflict,        // statusCode: the chord is taken
        unsupportedKey,  // numberKey
        system,          // statusCode: the X server refused or did not answer
        invalidChord,
        missingModifier,
        heldFn,
        duplicateChord,
    };

    // The status of a chord taken by this or another application.
    static constexpr std::int32_t takenStatus = -9878;

    Kind kind = Kind::invalidChord;
    std::int64_t value = 0;  // the status code or the number key of the cases that carry one

    static GlobalShortcutRegistrationFailure conflict(std::int32_t statusCode) {
        return {Kind::conflict, statusCode};
    }
    static GlobalShortcutRegistrationFailure unsupportedKey(std::int64_t numberKey) {
        return {Kind::unsupportedKey, numberKey};
    }
    static GlobalShortcutRegistrationFailure system(std::int32_t statusCode) {
        return {Kind::system, statusCode};
    }
    static GlobalShortcutRegistrationFailure invalidChord() { return {Kind::invalidChord, 0}; }
    static GlobalShortcutRegistrationFailure missingModifier() { return {Kind::missingModifier, 0}; }
    static GlobalShortcutRegistrationFailure heldFn() { return {Kind::heldFn, 0}; }
    static GlobalShortcutRegistrationFailure duplicateChord() { return {Kind::duplicateChord, 0}; }

    // The one user-facing text of the case.
    std::string message() const;

    friend bool operator==(const GlobalShortcutRegistrationFailure&,
                           const GlobalShortcutRegistrationFailure&) = default;
};

// One project shortcut that failed to register.
struct GlobalShortcutDiagnostic {
    Uuid id;  // new for every diagnostic
    ProjectID projectID;
    std::string projectName;  // as it was when the registration failed
    ShortcutChord shortcut;
    GlobalShortcutRegistrationFailure failure;

    friend bool operator==(const GlobalShortcutDiagnostic&, const GlobalShortcutDiagnostic&) = default;
};

// The identity of one successful registration.
struct GlobalShortcutRegistrationToken {
    Uuid rawValue;

    friend bool operator==(const GlobalShortcutRegistrationToken&,
                           const GlobalShortcutRegistrationToken&) = default;
};

}  // namespace quorvane

template <>
struct std::hash<quorvane::GlobalShortcutRegistrationToken> {
    std::size_t operator()(const quorvane::GlobalShortcutRegistrationToken& token) const noexcept {
        return std::hash<quorvane::Uuid>{}(token.rawValue);
    }
};
