/*
 * Converts window records and their parts to and from JSON and holds two checks on stored values,
 * one for frames and one for fingerprints. A record's conversion delegates to the conversions of
 * its parts, so each nested object has one pair of functions that must agree on keys. The two
 * checks act at different times: a bad frame already fails while it is decoded, whereas a blank
 * fingerprint field passes decoding and is found when validate() is called.
 */
#include "model/PersistedWindowRecord.h"

#include <array>
#include <utility>

#include "model/DisplayPlacementGeometry.h"
#include "model/Hashing.h"
#include "model/JsonCoding.h"
#include "model/UnicodeText.h"

namespace quorvane {

// The rectangle is built first because the test needs all four numbers together: finite far edges
// depend on origin and size. A frame 0 wide and 600 high gives nothing.
std::optional<Rect> CodableFrame::validatedRect() const {
    const Rect rect(x, y, width, height);
    if (!DisplayPlacementGeometry::isValidFrame(rect)) return std::nullopt;
    return rect;
}

// `recordID` takes no part in the checks; a fingerprint does not know its record, so the caller
// supplies the id for the error.
std::optional<WorkspaceValidationError> WindowFingerprint::validate(const WindowRecordID& recordID) const {
    if (isBlank(bundleIdentifier))
        return WorkspaceValidationError::invalidFingerprint(recordID, "bundleIdentifier");
    // Pointers spare copying five optional strings. The names equal the JSON keys, so an error
    // names the stored field, and the array order decides which is reported: with `document` and
    // `role` both blank, it is "document".
    const std::array<std::pair<const char*, const std::optional<std::string>*>, 5> optionalFields{{
        {"accessibilityIdentifier", &accessibilityIdentifier},
        {"document", &document},
        {"normalizedTitle", &normalizedTitle},
        {"role", &role},
        {"subrole", &subrole},
    }};
    // `*value` is the optional and `**value` its text: an absent field passes, a present but blank
    // one fails.
    for (const auto& [key, value] : optionalFields)
        if (*value && isBlank(**value)) return WorkspaceValidationError::invalidFingerprint(recordID, key);
    return std::nullopt;
}

// Writes the numbers as they are. A frame with width 0 is encoded without complaint, yet decode()
// would refuse it, so a frame has to be valid before it is stored.
Json toJson(const CodableFrame& frame) {
    Json json = Json::object();
    json["x"] = frame.x;
    json["y"] = frame.y;
    json["width"] = frame.width;
    json["height"] = frame.height;
    return json;
}

void decode(const JsonReader& reader, CodableFrame& frame) {
    frame.x = reader.get<double>("x");
    frame.y = reader.get<double>("y");
    frame.width = reader.get<double>("width");
    frame.height = reader.get<double>("height");
    // Only the outcome counts here and the rectangle is dropped; sharing validatedRect() keeps the
    // decoder and later users of the frame on the same rule.
    if (!frame.validatedRect()) {
        reader.fail(JsonCodingError::Kind::dataCorrupted,
                    "A saved frame must contain finite coordinates and a positive size.");
    }
}

Json toJson(const WindowFingerprint& fingerprint) {
    Json json = Json::object();
    json["bundleIdentifier"] = fingerprint.bundleIdentifier;
    setOptional(json, "accessibilityIdentifier", fingerprint.accessibilityIdentifier);
    setOptional(json, "document", fingerprint.document);
    setOptional(json, "normalizedTitle", fingerprint.normalizedTitle);
    setOptional(json, "role", fingerprint.role);
    setOptional(json, "subrole", fingerprint.subrole);
    return json;
}

// Blank texts are accepted here, since rejecting them takes the record's id, which this function
// does not have. Call validate() afterwards to find them.
void decode(const JsonReader& reader, WindowFingerprint& fingerprint) {
    fingerprint.bundleIdentifier = reader.get<std::string>("bundleIdentifier");
    fingerprint.accessibilityIdentifier = reader.getOptional<std::string>("accessibilityIdentifier");
    fingerprint.document = reader.getOptional<std::string>("document");
    fingerprint.normalizedTitle = reader.getOptional<std::string>("normalizedTitle");
    fingerprint.role = reader.getOptional<std::string>("role");
    fingerprint.subrole = reader.getOptional<std::string>("subrole");
}

// Operating systems reuse process identifiers, so the launch time is stored with the number to
// tell one run of a process from a later one.
Json toJson(const WindowServerIdentity& identity) {
    Json json = Json::object();
    json["processIdentifier"] = identity.processIdentifier;
    json["launchedAt"] = identity.launchedAt;
    json["windowNumber"] = identity.windowNumber;
    return json;
}

void decode(const JsonReader& reader, WindowServerIdentity& identity) {
    identity.processIdentifier = reader.get<std::int32_t>("processIdentifier");
    identity.launchedAt = reader.get<Timestamp>("launchedAt");
    identity.windowNumber = reader.get<std::uint32_t>("windowNumber");
}

Json toJson(const PendingMinimize& pending) {
    Json json = Json::object();
    json["projectID"] = toJson(pending.projectID);
    json["requestedAt"] = pending.requestedAt;
    return json;
}

void decode(const JsonReader& reader, PendingMinimize& pending) {
    pending.projectID = reader.get<ProjectID>("projectID");
    pending.requestedAt = reader.get<Timestamp>("requestedAt");
}

// Unlike in WindowServerIdentity, the launch time may be absent, and the process identifier then
// stands alone.
Json toJson(const ClosedWindowProcess& process) {
    Json json = Json::object();
    json["processIdentifier"] = process.processIdentifier;
    setOptional(json, "launchedAt", process.launchedAt);
    return json;
}

void decode(const JsonReader& reader, ClosedWindowProcess& process) {
    process.processIdentifier = reader.get<std::int32_t>("processIdentifier");
    process.launchedAt = reader.getOptional<Timestamp>("launchedAt");
}

// Keep this in step with decode() below: a field added on one side only is lost over a save and a
// load. The fields written with setOptional are the ones read with getOptional; the other seven
// are required when reading.
Json toJson(const PersistedWindowRecord& record) {
    Json json = Json::object();
    json["id"] = toJson(record.id);
    json["membership"] = toJson(record.membership);
    json["assignmentOrigin"] = toJson(record.assignmentOrigin);
    json["layoutOverride"] = toJson(record.layoutOverride);
    setOptional(json, "freeformFrame", record.freeformFrame);
    json["fingerprint"] = toJson(record.fingerprint);
    setOptional(json, "savedFrame", record.savedFrame);
    setOptional(json, "lastFocusedAt", record.lastFocusedAt);
    json["quorvaneOwnedMinimizedState"] = record.quorvaneOwnedMinimizedState;
    setOptional(json, "pendingMinimize", record.pendingMinimize);
    setOptional(json, "closedInProcess", record.closedInProcess);
    setOptional(json, "windowServerIdentity", record.windowServerIdentity);
    json["lastSeenAt"] = record.lastSeenAt;
    return json;
}

// Fields are assigned one by one, so a failure midway leaves the earlier ones already overwritten;
// do not use the record then. Rules between fields are not checked here.
void decode(const JsonReader& reader, PersistedWindowRecord& record) {
    record.id = reader.get<WindowRecordID>("id");
    record.membership = reader.get<WindowMembership>("membership");
    record.assignmentOrigin = reader.get<AssignmentOrigin>("assignmentOrigin");
    record.layoutOverride = reader.get<WindowLayoutOverride>("layoutOverride");
    record.freeformFrame = reader.getOptional<CodableFrame>("freeformFrame");
    record.fingerprint = reader.get<WindowFingerprint>("fingerprint");
    record.savedFrame = reader.getOptional<CodableFrame>("savedFrame");
    record.lastFocusedAt = reader.getOptional<Timestamp>("lastFocusedAt");
    record.quorvaneOwnedMinimizedState = reader.get<bool>("quorvaneOwnedMinimizedState");
    record.pendingMinimize = reader.getOptional<PendingMinimize>("pendingMinimize");
    record.closedInProcess = reader.getOptional<ClosedWindowProcess>("closedInProcess");
    record.windowServerIdentity = reader.getOptional<WindowServerIdentity>("windowServerIdentity");
    record.lastSeenAt = reader.get<Timestamp>("lastSeenAt");
}

}  // namespace quorvane

// Combines the same three fields that the defaulted equality compares, so equal identities get
// equal hashes, as unordered containers require. Leaving a field out would only add collisions,
// but hashing something that equality ignores would break lookups.
std::size_t std::hash<quorvane::WindowServerIdentity>::operator()(
    const quorvane::WindowServerIdentity& identity) const noexcept {
    std::size_t seed = 0;
    quorvane::hashCombine(seed, identity.processIdentifier);
    quorvane::hashCombine(seed, identity.launchedAt);
    quorvane::hashCombine(seed, identity.windowNumber);
    return seed;
}
