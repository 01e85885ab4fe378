/*
 * Turns one platform reading into a snapshot: the probes are sorted, identified, checked and
 * flipped into top-left space, and problems collect in one issue list instead of stopping the
 * work. The primary screen top has to be settled before the displays are converted, because each
 * flip needs it. The signature's queries then rest on the outcome, treating a display without a
 * frame as one that takes no windows.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "display/DisplayIdentityResolver.h"
#include "display/DisplayTopology.h"
#include "display/DominantDisplay.h"
#include "model/DisplayPlacementGeometry.h"

namespace quorvane {
namespace {

using Issue = DisplayTopologyIssue;

// The rectangle's upper edge becomes its origin. With a primary top of 900, a rectangle at y 100
// with height 200 has a maximum y of 300 and lands at y 600.
Rect toTopLeft(const Rect& rect, double primaryScreenTop) {
    return Rect(rect.origin.x, primaryScreenTop - rect.maxY(), rect.size.width, rect.size.height);
}

// The top-left frame and visible frame of a display with a screen, or none when a check fails.
std::optional<std::pair<Rect, Rect>> drawableFrames(const DisplayProbe& probe,
                                                    const std::optional<double>& primaryScreenTop) {
    // The caller must have checked that frame, visible frame and scale are present; the
    // dereferences here rely on it.
    const Rect& frame = *probe.appKitFrame;
    const Rect& visible = *probe.appKitVisibleFrame;
    if (!DisplayPlacementGeometry::isValidFrame(frame) || !DisplayPlacementGeometry::isValidFrame(visible) ||
        !frame.contains(visible) || !std::isfinite(*probe.scale) || !(*probe.scale > 0) ||
        !std::isfinite(probe.rotation) || !primaryScreenTop) {
        return std::nullopt;
    }
    const Rect topLeft = toTopLeft(frame, *primaryScreenTop);
    const Rect topLeftVisible = toTopLeft(visible, *primaryScreenTop);
    // The subtraction produces new coordinates, so the results have to pass the same check as the
    // inputs.
    if (!DisplayPlacementGeometry::isValidFrame(topLeft) ||
        !DisplayPlacementGeometry::isValidFrame(topLeftVisible)) {
        return std::nullopt;
    }
    return std::pair{topLeft, topLeftVisible};
}

// Appends to `issues` and `drawnFrames` as it goes, so calls must follow display order. Each early
// return leaves both frames absent, which keeps them present or absent together.
TopologyDisplay makeTopologyDisplay(const DisplayProbe& probe, const DisplayIdentityResolution& resolution,
                                    std::vector<Issue>& issues, const std::vector<DisplayProbe>& probes,
                                    const std::optional<double>& primaryScreenTop,
                                    std::vector<Rect>& drawnFrames,
                                    const std::optional<std::uint32_t>& primaryDisplayID) {
    TopologyDisplay display{probe, resolution, primaryDisplayID == probe.runtimeID, std::nullopt,
                            std::nullopt};
    // No return here: an unresolved identity does not stop the display from getting a frame, and
    // admitsCurrentScreenLayouts tolerates this issue alone.
    if (!resolution.identityID()) issues.push_back(Issue::unresolvedIdentity(probe.runtimeID));
    if (probe.mirrorsDisplayID) {
        // A master must have a screen and mirror nothing itself. If display 3 mirrors 2 and 2
        // mirrors 1, display 3 is reported as unresolved. The mirroring display gets no frame
        // either way.
        const bool masterFound = std::any_of(probes.begin(), probes.end(), [&](const DisplayProbe& other) {
            return other.runtimeID == *probe.mirrorsDisplayID && !other.mirrorsDisplayID &&
                   other.appKitFrame.has_value();
        });
        if (!masterFound) issues.push_back(Issue::unresolvedMirror(probe.runtimeID));
        return display;
    }
    if (!probe.appKitFrame || !probe.appKitVisibleFrame || !probe.scale) {
        issues.push_back(Issue::nonDrawableDisplay(probe.runtimeID));
        return display;
    }
    const auto frames = drawableFrames(probe, primaryScreenTop);
    if (!frames) {
        issues.push_back(Issue::invalidGeometry(probe.runtimeID));
        return display;
    }
    // The later display of an identical pair raises the issue but still receives its frames. Three
    // displays on one frame give two issues.
    if (std::find(drawnFrames.begin(), drawnFrames.end(), frames->first) != drawnFrames.end()) {
        issues.push_back({Issue::Kind::duplicateDrawableGeometry});
    }
    drawnFrames.push_back(frames->first);
    display.frame = frames->first;
    display.visibleFrame = frames->second;
    return display;
}

}  // namespace

DisplayTopologySnapshot DisplayTopologySnapshot::build(const DisplayTopologyReading& reading,
                                                       const std::vector<KnownDisplayIdentity>& catalog,
                                                       const std::vector<DisplayIdentityBinding>& bindings,
                                                       std::uint64_t generation) {
    std::vector<DisplayProbe> probes = reading.displays;
    // Probes that share a runtime ID keep the order of the reading, which decides whose frame
    // displayIDForFrame uses for that ID.
    std::stable_sort(probes.begin(), probes.end(),
                     [](const DisplayProbe& a, const DisplayProbe& b) { return a.runtimeID < b.runtimeID; });
    std::vector<DisplayIdentityCandidate> candidates;
    candidates.reserve(probes.size());
    // Resolutions are matched to probes by index further down, so the candidates are built after
    // sorting and in the same order.
    for (const auto& probe : probes) candidates.push_back({probe.runtimeID, probe.evidence});
    const auto resolutions = resolveDisplayIdentities(candidates, catalog, bindings);

    // The order is the reading's own issues, then those of the whole arrangement, then those of
    // each display. Signatures compare this list in order, so reordering the steps would make
    // equal readings look changed.
    std::vector<Issue> issues = reading.issues;
    if (probes.empty()) issues.push_back({Issue::Kind::noScreens});
    std::unordered_set<std::uint32_t> runtimeIDs;
    for (const auto& probe : probes) runtimeIDs.insert(probe.runtimeID);
    if (runtimeIDs.size() != probes.size()) issues.push_back({Issue::Kind::duplicateRuntimeID});

    std::optional<double> primaryScreenTop;
    {
        std::vector<const DisplayProbe*> primaries;
        for (const auto& probe : probes) {
            if (reading.primaryDisplayID == probe.runtimeID) primaries.push_back(&probe);
        }
        // Exactly one probe may carry the primary ID: none does when the ID is absent or unknown,
        // and two do when it is duplicated. Without a valid anchor, a display that has a screen
        // and mirrors nothing also ends as invalidGeometry, since it cannot be flipped.
        const bool valid = primaries.size() == 1 && primaries.front()->appKitFrame &&
                           DisplayPlacementGeometry::isValidFrame(*primaries.front()->appKitFrame) &&
                           !primaries.front()->mirrorsDisplayID;
        if (valid) {
            primaryScreenTop = primaries.front()->appKitFrame->maxY();
        } else {
            issues.push_back({Issue::Kind::invalidPrimaryAnchor});
        }
    }
    const bool mirrored = std::any_of(probes.begin(), probes.end(), [](const DisplayProbe& probe) {
        return probe.isInMirrorSet || probe.mirrorsDisplayID.has_value();
    });
    if (mirrored) issues.push_back({Issue::Kind::mirroring});

    DisplayTopologySnapshot snapshot;
    snapshot.generation = generation;
    std::vector<Rect> drawnFrames;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        snapshot.signature.displays.push_back(makeTopologyDisplay(probes[i], resolutions[i], issues, probes,
                                                                  primaryScreenTop, drawnFrames,
                                                                  reading.primaryDisplayID));
    }
    snapshot.signature.primaryScreenTop = primaryScreenTop;
    snapshot.signature.issues = std::move(issues);

    std::vector<DisplayIdentityID> identities;
    for (const auto& resolution : resolutions) {
        if (const auto id = resolution.identityID()) identities.push_back(*id);
    }
    // Without the test for empty probes, zero identities would equal zero probes and an empty
    // arrangement would get a key.
    const bool everyResolved = !probes.empty() && identities.size() == probes.size();
    // Sorting brings equal identities together for the duplicate search and makes the key
    // independent of the order of runtime IDs.
    std::sort(identities.begin(), identities.end());
    const bool distinct = std::adjacent_find(identities.begin(), identities.end()) == identities.end();
    if (everyResolved && distinct) {
        snapshot.topologyKey =
            DisplayTopologyKey{std::move(identities), mirrored ? DisplayTopologyKey::Mode::mirrored
                                                               : DisplayTopologyKey::Mode::extended};
    }
    return snapshot;
}

std::vector<TopologyDisplay> DisplayGeometrySignature::drawableDisplays() const {
    std::vector<TopologyDisplay> drawable;
    for (const auto& display : displays) {
        if (display.frame) drawable.push_back(display);
    }
    return drawable;
}

std::optional<std::uint32_t> DisplayGeometrySignature::displayIDForFrame(
    const std::optional<Rect>& frame) const {
    std::map<std::uint32_t, Rect> frames;
    for (const auto& display : displays) {
        if (display.frame) frames.emplace(display.probe.runtimeID, *display.frame);  // the first keeps an ID
    }
    return dominantDisplayID(frame, frames);
}

bool DisplayGeometrySignature::admitsCurrentScreenLayouts() const {
    const bool anyDrawable = std::any_of(displays.begin(), displays.end(),
                                         [](const TopologyDisplay& d) { return d.frame.has_value(); });
    // Also true for an empty issue list, so a sound reading is admitted.
    const bool onlyUnresolved =
        std::all_of(issues.begin(), issues.end(), [](const DisplayTopologyIssue& issue) {
            return issue.kind == DisplayTopologyIssue::Kind::unresolvedIdentity;
        });
    return anyDrawable && primaryScreenTop && std::isfinite(*primaryScreenTop) && onlyUnresolved;
}

}  // namespace quorvane
