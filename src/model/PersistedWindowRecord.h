#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "model/ProjectID.h"
#include "model/Timestamp.h"
#include "model/WindowMembership.h"
#include "model/WindowRecordID.h"
#include "model/WorkspaceValidationError.h"
#include "platform/Geometry.h"

namespace quorvane {

class JsonReader;

// A stored rectangle in global screen points.
struct CodableFrame {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // The rectangle, when the frame has finite numbers, a positive size, finite far edges and is not the
    // infinite rectangle; absent otherwise (the invalidFrame case of WorkspaceValidationError).
    std::optional<Rect> validatedRect() const;

    friend bool operator==(const CodableFrame&, const CodableFrame&) = default;
};

// What identifies a window apart from its run-time identity.
struct WindowFingerprint {
    std::string bundleIdentifier;
    std::optional<std::string> accessibilityIdentifier;
    std::optional<std::string> document;
    std::optional<std::string> normalizedTitle;
    std::optional<std::string> role;
    std::optional<std::string> subrole;

    // Fails with invalidFingerprint(recordID, key) naming the first blank field: bundleIdentifier, then
    // those of the optional fields that are present, in declaration order.
    std::optional<WorkspaceValidationError> validate(const WindowRecordID& recordID) const;

    friend bool operator==(const WindowFingerprint&, const WindowFingerprint&) = default;
};

// A live window in the window server, valid for one run of its process.
struct WindowServerIdentity {
    std::int32_t processIdentifier = 0;
    Timestamp launchedAt = 0;
    std::uint32_t windowNumber = 0;

    friend bool operator==(const WindowServerIdentity&, const WindowServerIdentity&) = default;
};

// A minimise the system asked for and has not yet seen happen.
struct PendingMinimize {
    ProjectID projectID;
    Timestamp requestedAt = 0;

    friend bool operator==(const PendingMinimize&, const PendingMinimize&) = default;
};

// The process in which a record's window was closed while the process kept running.
struct ClosedWindowProcess {
    std::int32_t processIdentifier = 0;
    std::optional<Timestamp> launchedAt;

    friend bool operator==(const ClosedWindowProcess&, const ClosedWindowProcess&) = default;
};

// One remembered window.
struct PersistedWindowRecord {
    WindowRecordID id;
    WindowMembership membership;
    AssignmentOrigin assignmentOrigin;
    WindowLayoutOverride layoutOverride = WindowLayoutOverride::automatic;
    std::optional<CodableFrame> freeformFrame;
    WindowFingerprint fingerprint;
    std::optional<CodableFrame> savedFrame;
    std::optional<Timestamp> lastFocusedAt;
    // The system minimised the window itself and so owns its minimised state.
    bool quorvaneOwnedMinimizedState = false;
    std::optional<PendingMinimize> pendingMinimize;
    std::optional<ClosedWindowProcess> closedInProcess;
    std::optional<WindowServerIdentity> windowServerIdentity;
    Timestamp lastSeenAt = 0;

    friend bool operator==(const PersistedWindowRecord&, const PersistedWindowRecord&) = default;
};

// Decoding a frame applies the same test as validatedRect and fails with dataCorrupted at the frame.
nlohmann::json toJson(const CodableFrame& frame);
void decode(const JsonReader& reader, CodableFrame& frame);
nlohmann::json toJson(const WindowFingerprint& fingerprint);
void decode(const JsonReader& reader, WindowFingerprint& fingerprint);
nlohmann::json toJson(const WindowServerIdentity& identity);
void decode(const JsonReader& reader, WindowServerIdentity& identity);
nlohmann::json toJson(const PendingMinimize& pending);
void decode(const JsonReader& reader, PendingMinimize& pending);
nlohmann::json toJson(const ClosedWindowProcess& process);
void decode(const JsonReader& reader, ClosedWindowProcess& process);
nlohmann::json toJson(const PersistedWindowRecord& record);
void decode(const JsonReader& reader, PersistedWindowRecord& record);

}  // namespace quorvane

template <>
struct std::hash<quorvane::WindowServerIdentity> {
    std::size_t operator()(const quorvane::WindowServerIdentity& identity) const noexcept;
};
