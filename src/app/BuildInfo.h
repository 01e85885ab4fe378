#pragma once

#include <optional>
#include <string>

#include "platform/AppVersion.h"

namespace quorvane {

// What the build says about itself, generated when the build is configured. An entry the build does not
// set is none.
struct BuildInfo {
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> shortVersion;  // the version for people
    std::optional<std::string> version;       // the build number
    std::optional<std::string> updateFeedAddress;
    std::optional<std::string> updateFeedPublicKey;  // Base64 of the 32-byte key that signs updates
    std::optional<std::string> feedbackServiceURL;   // the feedback service's base address

    friend bool operator==(const BuildInfo&, const BuildInfo&) = default;
};

// This build's entries.
BuildInfo currentBuildInfo();

// The installed version: the version for people and the build number, each "Unknown" when the build
// does not set it.
AppVersion appVersionFromBuildInfo(const BuildInfo& info);

}  // namespace quorvane
