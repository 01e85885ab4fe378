#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "model/ProjectID.h"
#include "platform/Uuid.h"

namespace quorvane {

class JsonReader;

// Sends the windows of one application to one project.
struct ApplicationRoutingRule {
    Uuid id;
    std::string bundleIdentifier;
    ProjectID projectID;
    // A disabled rule is kept but routes nothing.
    bool isEnabled = false;

    friend bool operator==(const ApplicationRoutingRule&, const ApplicationRoutingRule&) = default;
};

// True for a bundle identifier that rules and layouts may name: not empty, not beginning with
// "unknown." (the synthetic identity of applications without one), and two or more dot-separated
// parts of ASCII letters, digits and hyphens covering the whole text (so no white space anywhere).
bool isStableBundleIdentifier(std::string_view text);

nlohmann::json toJson(const ApplicationRoutingRule& rule);
void decode(const JsonReader& reader, ApplicationRoutingRule& rule);

}  // namespace quorvane
