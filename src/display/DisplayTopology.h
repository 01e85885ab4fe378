#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/DisplayIdentity.h"
#include "model/DisplayTopologyKey.h"
#include "platform/Geometry.h"

// The connected displays as read from the platform and as published by the inventory.
//
// Two coordinate spaces: screen space has its origin at the bottom-left corner of the primary display
// with y growing upwards (the probes' appKit… frames); top-left space has its origin at the primary display's
// top-left corner with y growing downwards (topology displays and every window frame). Rectangles in
// these types compare by their standardised forms. Equality detects change: identical values are equal,
// a not-a-number included when both sides hold it in the same place (the snapshot builder rejects such
// values, but a reading that keeps reporting one must still count as unchanged).
namespace quorvane {

// One online display as read from the platform.
struct DisplayProbe {
    // The platform's display number; names the display only while it stays connected.
    std::uint32_t runtimeID = 0;
    // The screen's name, or "Non-drawable display" for an online display without a screen.
    std::string name;
    DisplayIdentityEvidence evidence;
    // Absent, like the visible frame and the scale, when the display has no screen.
    std::optional<Rect> appKitFrame;
    std::optional<Rect> appKitVisibleFrame;
    std::optional<double> scale;
    // Degrees, as the platform reports it.
    double rotation = 0;
    bool isInMirrorSet = false;
    // The runtime ID of the display this one mirrors.
    std::optional<std::uint32_t> mirrorsDisplayID;

    friend bool operator==(const DisplayProbe& a, const DisplayProbe& b);
};

// What went wrong while reading or arranging the displays. Build with the named constructors.
struct DisplayTopologyIssue {
    enum class Kind {
        platformReadFailed,  // statusCode: listing the online displays failed
        invalidGeometry,     // runtimeID: frames or scale fail the geometry checks
        unresolvedIdentity,  // runtimeID: the display's resolution is not `resolved`
        unresolvedMirror,    // runtimeID: mirrors a display that is no drawable master
        nonDrawableDisplay,  // runtimeID: mirrors nothing but lacks a frame, visible frame or scale
        inconsistentPlatformInventory,
        noScreens,
        invalidPrimaryAnchor,
        duplicateRuntimeID,
        duplicateDrawableGeometry,
        mirroring,
    };

    Kind kind = Kind::noScreens;
    std::int32_t statusCode = 0;  // platformReadFailed only
    std::uint32_t runtimeID = 0;  // the four per-display cases only

    static DisplayTopologyIssue platformReadFailed(std::int32_t code) {
        return {Kind::platformReadFailed, code, 0};
    }
    static DisplayTopologyIssue invalidGeometry(std::uint32_t display) {
        return {Kind::invalidGeometry, 0, display};
    }
    static DisplayTopologyIssue unresolvedIdentity(std::uint32_t display) {
        return {Kind::unresolvedIdentity, 0, display};
    }
    static DisplayTopologyIssue unresolvedMirror(std::uint32_t display) {
        return {Kind::unresolvedMirror, 0, display};
    }
    static DisplayTopologyIssue nonDrawableDisplay(std::uint32_t display) {
        return {Kind::nonDrawableDisplay, 0, display};
    }

    friend bool operator==(const DisplayTopologyIssue&, const DisplayTopologyIssue&) = default;
};

// One reading of the platform's displays.
struct DisplayTopologyReading {
    std::vector<DisplayProbe> displays;
    // The display of the first screen in the platform's list, which starts with the primary screen.
    std::optional<std::uint32_t> primaryDisplayID;
    std::vector<DisplayTopologyIssue> issues;

    friend bool operator==(const DisplayTopologyReading&, const DisplayTopologyReading&) = default;
};

// One display of a published arrangement.
struct TopologyDisplay {
    DisplayProbe probe;
    DisplayIdentityResolution identity;
    bool isPrimary = false;
    // Top-left space; absent when the display cannot be drawn on. The visible frame is the usable
    // area and is present exactly when the frame is.
    std::optional<Rect> frame;
    std::optional<Rect> visibleFrame;

    friend bool operator==(const TopologyDisplay& a, const TopologyDisplay& b);
};

struct DisplayGeometrySignature {
    // The maximum y of the primary display's screen-space frame; absent when the primary anchor is invalid.
    std::optional<double> primaryScreenTop;
    // One per probe, in ascending runtime ID.
    std::vector<TopologyDisplay> displays;
    // Empty when the reading is sound.
    std::vector<DisplayTopologyIssue> issues;

    // The displays that take windows (those with a frame), in display order.
    std::vector<TopologyDisplay> drawableDisplays() const;
    // The drawable display that a top-left frame overlaps most (see dominantDisplayID).
    std::optional<std::uint32_t> displayIDForFrame(const std::optional<Rect>& frame) const;
    // Some display is drawable, the primary anchor is finite and every issue is an unresolved identity.
    bool admitsCurrentScreenLayouts() const;

    friend bool operator==(const DisplayGeometrySignature& a, const DisplayGeometrySignature& b);
};

// The current displays as the inventory publishes them.
struct DisplayTopologySnapshot {
    std::uint64_t generation = 0;
    DisplayGeometrySignature signature;
    // Absent unless every display has its own resolved identity.
    std::optional<DisplayTopologyKey> topologyKey;

    // Identifies, orders, flips and checks the reading's displays; never fails: problems become issues.
    static DisplayTopologySnapshot build(const DisplayTopologyReading& reading,
                                         const std::vector<KnownDisplayIdentity>& catalog,
                                         const std::vector<DisplayIdentityBinding>& bindings,
                                         std::uint64_t generation);

    friend bool operator==(const DisplayTopologySnapshot&, const DisplayTopologySnapshot&) = default;
};

}  // namespace quorvane
