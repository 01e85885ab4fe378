/*
 * Turns a topology snapshot and the remembered identities into the text and menu entries that a
 * view can show as they are. The functions keep no state: each call rebuilds its result from its
 * arguments, so a result describes only the snapshot it was given. Displays are walked to build
 * blocks, while remembered identities are walked to build menu items, missing lines and picker
 * options. The two sides meet by comparing a display's resolved identity with a remembered ID, and
 * one label function names identities throughout, so the same identity reads alike in each place.
 */
#include "ui/models/DisplayIdentityDiagnostics.h"

#include <algorithm>

#include "display/DisplayIdentityLabel.h"
#include "model/LocalizedText.h"
#include "ui/models/DiagnosticNumberText.h"

namespace quorvane {

namespace {

std::string frameText(const std::optional<Rect>& frame) {
    if (!frame) return "unavailable";
    return diagnosticFrameText(*frame);
}

// The switch has no default, so a compiler can warn when a new state lacks a word here.
const char* stateName(DisplayCoordinator::State state) {
    switch (state) {
        case DisplayCoordinator::State::stopped:
            return "stopped";
        case DisplayCoordinator::State::beginning:
            return "beginning";
        case DisplayCoordinator::State::settling:
            return "settling";
        case DisplayCoordinator::State::ready:
            return "ready";
        case DisplayCoordinator::State::waiting:
            return "waiting";
    }
    // Reached only for a value outside the enumerators. It must be an empty string rather than
    // null, because stateLine appends the result to a std::string.
    return "";
}

// Why a display's identity is unresolved, in words.
const char* reasonWords(DisplayIdentityResolution::Reason reason) {
    using Reason = DisplayIdentityResolution::Reason;
    switch (reason) {
        case Reason::missingUUID:
            return "no EDID";
        case Reason::duplicateUUID:
            return "two displays report the same EDID";
        case Reason::duplicateRuntimeID:
            return "two displays report the same output number";
        case Reason::invalidCatalog:
            return "the saved display list is invalid";
        case Reason::invalidExplicitBinding:
            return "the saved display binding is invalid";
        case Reason::conflictingBinding:
            return "two saved bindings claim this display";
    }
    return "";
}

// An unresolved display yields an empty optional, which equals no ID, so it never counts as a
// match.
bool isResolvedOnSnapshot(const DisplayIdentityID& id, const DisplayTopologySnapshot& snapshot) {
    return std::any_of(snapshot.signature.displays.begin(), snapshot.signature.displays.end(),
                       [&id](const TopologyDisplay& display) { return display.identity.identityID() == id; });
}

}  // namespace

std::string DisplayIdentityDiagnostics::stateLine(DisplayCoordinator::State state, std::uint64_t generation) {
    return std::string("State: ") + stateName(state) + " · Inventory generation " +
           std::to_string(generation) + ". Geometry is in logical pixels.";
}

std::string DisplayIdentityDiagnostics::issueText(const DisplayTopologyIssue& issue) {
    using Kind = DisplayTopologyIssue::Kind;
    // Puts the runtime ID in front of issues that concern one display: ID 3 with invalid geometry
    // gives "display 3 has invalid geometry". Issues about the whole inventory or a pair of
    // displays skip it.
    const auto withDisplay = [&issue](const char* text) {
        return "display " + std::to_string(issue.runtimeID) + " " + text;
    };
    switch (issue.kind) {
        case Kind::platformReadFailed:
            return "the displays could not be read (error " + std::to_string(issue.statusCode) + ")";
        case Kind::invalidGeometry:
            return withDisplay("has invalid geometry");
        case Kind::unresolvedIdentity:
            return withDisplay("has no resolved identity");
        case Kind::unresolvedMirror:
            return withDisplay("mirrors a display that is not known");
        case Kind::nonDrawableDisplay:
            return withDisplay("cannot show windows");
        case Kind::inconsistentPlatformInventory:
            return "the X server reported displays that do not agree";
        case Kind::noScreens:
            return "no screens";
        case Kind::invalidPrimaryAnchor:
            return "the primary display has no valid position";
        case Kind::duplicateRuntimeID:
            return "two displays report the same output number";
        case Kind::duplicateDrawableGeometry:
            return "two displays cover the same area";
        case Kind::mirroring:
            return "displays are mirrored";
    }
    return {};
}

std::vector<DisplayIdentityBlock> DisplayIdentityDiagnostics::blocks(
    const DisplayTopologySnapshot& snapshot, const std::vector<KnownDisplayIdentity>& known) {
    std::vector<DisplayIdentityBlock> blocks;
    // Blocks follow the order of the displays in the signature, and unresolved displays get one
    // too, since those are the ones a user may need to bind.
    for (const TopologyDisplay& display : snapshot.signature.displays) {
        DisplayIdentityBlock block;
        block.runtimeID = display.probe.runtimeID;
        const std::string& name = display.probe.name;
        // A missing scale shows as "?" but keeps its unit, as in "?× ·", so the line has the same
        // five parts for each display.
        block.lines.push_back(name + " · " + (display.isPrimary ? "primary" : "secondary") + " · " +
                              (display.probe.evidence.isBuiltIn ? "built-in" : "external") + " · " +
                              (display.probe.scale ? diagnosticDecimalText(*display.probe.scale) : "?") +
                              "× · " + localizedDecimal(display.probe.rotation, 0) + "°");
        const std::optional<DisplayIdentityID> resolved = display.identity.identityID();
        // get_if gives null when the variant holds anything but Unresolved. The reason is
        // therefore read only when there is one, and otherwise the line ends in "resolved".
        const auto* unresolved = std::get_if<DisplayIdentityResolution::Unresolved>(&display.identity.value);
        block.lines.push_back(
            "Identity: " + (resolved ? displayIdentityLabel(*resolved, snapshot) : "unresolved") + " · " +
            (unresolved ? std::string(reasonWords(unresolved->reason)) : std::string("resolved")));
        block.lines.push_back("Full: " + frameText(display.frame) +
                              " · Usable: " + frameText(display.visibleFrame));
        block.menuTitle = "Bind saved identity to " + name;
        block.menuAccessibleName = "Resolve saved display identity for " + name;
        for (const KnownDisplayIdentity& identity : known) {
            // Keeps bindings one-to-one. With identity A resolved on display 1 and B on none, A is
            // enabled in the menu of display 1 but disabled in that of display 2, while B is
            // enabled in both. The runtime ID test leaves a display's own identity selectable.
            const bool takenElsewhere =
                std::any_of(snapshot.signature.displays.begin(), snapshot.signature.displays.end(),
                            [&](const TopologyDisplay& other) {
                                return other.probe.runtimeID != display.probe.runtimeID &&
                                       other.identity.identityID() == identity.id;
                            });
            // A taken identity stays in the menu, disabled, so each block lists the same
            // identities in the same order.
            block.items.push_back({identity.id,
                                   displayIdentityLabel(identity.id, snapshot) + " · vendor " +
                                       std::to_string(identity.evidence.vendor) + ", model " +
                                       std::to_string(identity.evidence.model),
                                   !takenElsewhere});
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}

std::vector<std::string> DisplayIdentityDiagnostics::issueLines(const DisplayTopologySnapshot& snapshot) {
    std::vector<std::string> lines;
    for (const DisplayTopologyIssue& issue : snapshot.signature.issues)
        lines.push_back("Waiting / unsupported: " + issueText(issue));
    return lines;
}

std::vector<std::string> DisplayIdentityDiagnostics::missingLines(
    const DisplayTopologySnapshot& snapshot, const std::vector<KnownDisplayIdentity>& known) {
    std::vector<std::string> lines;
    // Tests against all displays in the signature, not just the drawable ones, so an identity
    // resolved on a display that cannot show windows is not reported as missing.
    for (const KnownDisplayIdentity& identity : known)
        if (!isResolvedOnSnapshot(identity.id, snapshot))
            lines.push_back("Missing or unresolved saved display: " +
                            displayIdentityLabel(identity.id, snapshot));
    return lines;
}

ProjectDisplayDefaults ProjectDisplayDefaultsOptions::defaults(const ProjectID& project,
                                                               const DisplayWorkspaceState& state) {
    // The first entry for the project wins. The result is a copy, so changing it leaves the stored
    // state untouched.
    for (const ProjectDisplayDefaults& entry : state.projectDefaults)
        if (entry.projectID == project) return entry;
    // Carries the project's ID with both displays unset, so callers get a usable value for a
    // project that has no entry yet.
    return ProjectDisplayDefaults{project, std::nullopt, std::nullopt};
}

std::vector<ProjectDisplayDefaultsOptions::Option> ProjectDisplayDefaultsOptions::options(
    bool fallback, const std::vector<KnownDisplayIdentity>& known,
    const std::optional<DisplayTopologySnapshot>& snapshot) {
    std::vector<Option> options;
    // Added before the loop and always enabled, so the picker has a valid choice even when no
    // identity is remembered. Its empty identity means that no display was chosen.
    options.push_back({std::nullopt, fallback ? "Automatic fallback" : "Use actual window display", true});
    for (const KnownDisplayIdentity& identity : known) {
        // Stays false without a snapshot, which disables each remembered identity. With one, only
        // drawable displays count: an identity resolved on a display that cannot show windows is
        // still listed, but disabled.
        bool connected = false;
        if (snapshot)
            for (const TopologyDisplay& display : snapshot->signature.drawableDisplays())
                connected = connected || display.identity.identityID() == identity.id;
        options.push_back({identity.id, displayIdentityLabel(identity.id, snapshot), connected});
    }
    return options;
}

std::string ProjectDisplayDefaultsOptions::accessibleName(bool fallback, const VirtualProject& project) {
    // The conversion to std::string comes first because two C string pointers cannot be joined
    // with +.
    return std::string(fallback ? fallbackTitle : defaultTitle) + " for " + project.name;
}

}  // namespace quorvane
