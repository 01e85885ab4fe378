#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <variant>

#include "platform/Uuid.h"

namespace quorvane {

class JsonReader;

// The durable identity of one physical display, minted once and kept in the catalog.
struct DisplayIdentityID {
    Uuid rawValue;

    friend bool operator==(const DisplayIdentityID&, const DisplayIdentityID&) = default;
    // Byte order, which is also the order of the upper-case UUID texts.
    friend auto operator<=>(const DisplayIdentityID&, const DisplayIdentityID&) = default;
};

// The facts that identify a physical display. Only `uuid` takes part in matching.
struct DisplayIdentityEvidence {
    std::optional<Uuid> uuid;
    bool isBuiltIn = false;
    std::uint32_t vendor = 0;
    std::uint32_t model = 0;
    std::uint32_t serial = 0;

    friend bool operator==(const DisplayIdentityEvidence&, const DisplayIdentityEvidence&) = default;
};

// One entry of the known-display catalog.
struct KnownDisplayIdentity {
    DisplayIdentityID id;
    DisplayIdentityEvidence evidence;

    friend bool operator==(const KnownDisplayIdentity&, const KnownDisplayIdentity&) = default;
};

// A connected display that the user bound to a catalog identity (in memory only).
struct DisplayIdentityBinding {
    std::uint32_t runtimeID = 0;
    DisplayIdentityID identityID;

    friend bool operator==(const DisplayIdentityBinding&, const DisplayIdentityBinding&) = default;
};

// A connected display to be identified.
struct DisplayIdentityCandidate {
    std::uint32_t runtimeID = 0;
    DisplayIdentityEvidence evidence;

    friend bool operator==(const DisplayIdentityCandidate&, const DisplayIdentityCandidate&) = default;
};

// How one display resolved against the catalog.
struct DisplayIdentityResolution {
    enum class Reason {
        missingUUID,             // the display has no platform UUID
        duplicateUUID,           // another display or more than one catalog entry has the same UUID
        duplicateRuntimeID,      // another candidate has the same runtime ID
        invalidCatalog,          // two catalog entries share an identity
        invalidExplicitBinding,  // the explicit bindings do not fit the candidates and the catalog
        conflictingBinding,      // another display resolved to the same identity
    };
    struct Resolved {
        DisplayIdentityID id;
        friend bool operator==(const Resolved&, const Resolved&) = default;
    };
    struct Unresolved {
        Reason reason = Reason::missingUUID;
        friend bool operator==(const Unresolved&, const Unresolved&) = default;
    };
    // A usable UUID that no catalog entry holds: a display never seen before.
    struct NewIdentity {
        friend bool operator==(const NewIdentity&, const NewIdentity&) = default;
    };

    std::variant<Resolved, Unresolved, NewIdentity> value = NewIdentity{};

    static DisplayIdentityResolution resolved(DisplayIdentityID id) { return {Resolved{id}}; }
    static DisplayIdentityResolution unresolved(Reason reason) { return {Unresolved{reason}}; }
    static DisplayIdentityResolution newIdentity() { return {NewIdentity{}}; }

    // The identity of a resolved display; absent otherwise.
    std::optional<DisplayIdentityID> identityID() const;

    friend bool operator==(const DisplayIdentityResolution&, const DisplayIdentityResolution&) = default;
};

// {"rawValue": "<UUID>"}: always this one-key object, never a bare string.
nlohmann::json toJson(const DisplayIdentityID& id);
void decode(const JsonReader& reader, DisplayIdentityID& id);
nlohmann::json toJson(const DisplayIdentityEvidence& evidence);
void decode(const JsonReader& reader, DisplayIdentityEvidence& evidence);
nlohmann::json toJson(const KnownDisplayIdentity& identity);
void decode(const JsonReader& reader, KnownDisplayIdentity& identity);

}  // namespace quorvane

template <>
struct std::hash<quorvane::DisplayIdentityID> {
    std::size_t operator()(const quorvane::DisplayIdentityID& id) const noexcept {
        return std::hash<quorvane::Uuid>{}(id.rawValue);
    }
};
