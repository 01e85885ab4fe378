#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/Expected.h"
#include "platform/Uuid.h"

namespace quorvane {

// One display that is online: connected and showing a picture (its own or a mirrored one).
struct OnlineDisplay {
    // The runtime ID; names the display only while it stays connected.
    std::uint32_t displayID = 0;
    bool isBuiltIn = false;
    std::uint32_t vendor = 0;
    std::uint32_t model = 0;
    std::uint32_t serial = 0;
    // Stable across reconnects; absent when the display does not identify itself.
    std::optional<Uuid> uuid;
    // Degrees.
    double rotation = 0;
    bool isInMirrorSet = false;
    // The display whose picture this one shows; absent when it shows its own.
    std::optional<std::uint32_t> mirrorsDisplayID;

    friend bool operator==(const OnlineDisplay&, const OnlineDisplay&) = default;
};

class OnlineDisplayListing {
public:
    virtual ~OnlineDisplayListing() = default;

    // The online displays in the platform's order, or the platform's error code when listing failed.
    // Main thread.
    virtual Expected<std::vector<OnlineDisplay>, std::int32_t> onlineDisplays() = 0;
};

}  // namespace quorvane
