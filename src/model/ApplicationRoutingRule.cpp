#include "model/ApplicationRoutingRule.h"

#include "model/JsonCoding.h"

namespace quorvane {
namespace {

bool isIdentifierCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

bool isStableBundleIdentifier(std::string_view text) {
    if (text.empty() || text.starts_with("unknown.")) return false;
    // The whole text must read part ("." part)+ with non-empty parts of [A-Za-z0-9-]. A single pass
    // instead of a regular expression, whose backtracking recurses deeply on long input.
    std::size_t dots = 0;
    std::size_t partLength = 0;
    for (const char c : text) {
        if (c == '.') {
            if (partLength == 0) return false;
            ++dots;
            partLength = 0;
        } else if (isIdentifierCharacter(c)) {
            ++partLength;
        } else {
            return false;
        }
    }
    return partLength > 0 && dots >= 1;
}

Json toJson(const ApplicationRoutingRule& rule) {
    Json json = Json::object();
    json["id"] = toJson(rule.id);
    json["bundleIdentifier"] = rule.bundleIdentifier;
    json["projectID"] = toJson(rule.projectID);
    json["isEnabled"] = rule.isEnabled;
    return json;
}

void decode(const JsonReader& reader, ApplicationRoutingRule& rule) {
    rule.id = reader.get<Uuid>("id");
    rule.bundleIdentifier = reader.get<std::string>("bundleIdentifier");
    rule.projectID = reader.get<ProjectID>("projectID");
    rule.isEnabled = reader.get<bool>("isEnabled");
}

}  // namespace quorvane
