/*
 * Maps catalog identities and their evidence to JSON and back, and reads the identity out of a
 * resolution. The overloads nest: a catalog entry writes its id and evidence through theirs, and
 * its decode mirrors that structure. Each decode reads the keys its toJson writes, so a key must
 * change in both places.
 */
#include "model/DisplayIdentity.h"

#include "model/JsonCoding.h"

namespace quorvane {

// Unresolved and NewIdentity both make get_if return null, so both answer absent.
std::optional<DisplayIdentityID> DisplayIdentityResolution::identityID() const {
    if (const auto* resolvedValue = std::get_if<Resolved>(&value)) return resolvedValue->id;
    return std::nullopt;
}

Json toJson(const DisplayIdentityID& id) {
    Json json = Json::object();
    json["rawValue"] = toJson(id.rawValue);
    return json;
}

void decode(const JsonReader& reader, DisplayIdentityID& id) {
    id.rawValue = reader.get<Uuid>("rawValue");
}

Json toJson(const DisplayIdentityEvidence& evidence) {
    Json json = Json::object();
    setOptional(json, "uuid", evidence.uuid);
    json["isBuiltIn"] = evidence.isBuiltIn;
    json["vendor"] = evidence.vendor;
    json["model"] = evidence.model;
    json["serial"] = evidence.serial;
    return json;
}

void decode(const JsonReader& reader, DisplayIdentityEvidence& evidence) {
    // Read as optional to match setOptional in toJson; the other keys go through get.
    evidence.uuid = reader.getOptional<Uuid>("uuid");
    evidence.isBuiltIn = reader.get<bool>("isBuiltIn");
    evidence.vendor = reader.get<std::uint32_t>("vendor");
    evidence.model = reader.get<std::uint32_t>("model");
    evidence.serial = reader.get<std::uint32_t>("serial");
}

Json toJson(const KnownDisplayIdentity& identity) {
    Json json = Json::object();
    json["id"] = toJson(identity.id);
    json["evidence"] = toJson(identity.evidence);
    return json;
}

void decode(const JsonReader& reader, KnownDisplayIdentity& identity) {
    identity.id = reader.get<DisplayIdentityID>("id");
    identity.evidence = reader.get<DisplayIdentityEvidence>("evidence");
}

}  // namespace quorvane
