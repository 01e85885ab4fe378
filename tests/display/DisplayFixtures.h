#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "display/DisplayTopology.h"
#include "model/DisplayIdentity.h"
#include "platform/OnlineDisplayListing.h"
#include "platform/ScreenListing.h"
#include "platform/sim/SimDisplays.h"

// Displays in tests: UUIDs and identities numbered so that their order is the numbers' order.
namespace quorvane::testing {

inline Uuid uuidNumber(std::uint32_t n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012u", n);
    return *Uuid::parse(text);
}

inline DisplayIdentityID identityNumber(std::uint32_t n) {
    return DisplayIdentityID{uuidNumber(0x100000u + n)};
}

inline KnownDisplayIdentity known(std::uint32_t identity, std::optional<std::uint32_t> uuid) {
    DisplayIdentityEvidence evidence;
    if (uuid) evidence.uuid = uuidNumber(*uuid);
    return {identityNumber(identity), evidence};
}

// A display with a screen at `frame` (bottom-left space), its visible frame 25 points lower at the top.
inline DisplayProbe screenProbe(std::uint32_t runtimeID, Rect frame,
                                std::optional<std::uint32_t> uuid = std::nullopt) {
    DisplayProbe probe;
    probe.runtimeID = runtimeID;
    probe.name = "Display " + std::to_string(runtimeID);
    if (uuid) probe.evidence.uuid = uuidNumber(*uuid);
    probe.appKitFrame = frame;
    probe.appKitVisibleFrame = Rect(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height - 25);
    probe.scale = 1;
    return probe;
}

// The same as a simulated display.
inline SimDisplay simDisplay(std::uint32_t runtimeID, Rect frame,
                             std::optional<std::uint32_t> uuid = std::nullopt) {
    const DisplayProbe probe = screenProbe(runtimeID, frame, uuid);
    OnlineDisplay online;
    online.displayID = runtimeID;
    online.uuid = probe.evidence.uuid;
    return {online,
            PlatformScreen{runtimeID, probe.name, *probe.appKitFrame, *probe.appKitVisibleFrame, 1, 60}};
}

}  // namespace quorvane::testing
