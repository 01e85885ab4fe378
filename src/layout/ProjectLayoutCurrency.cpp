// The tests with which an apply run decides after each suspension whether it may go on, and the small
// selections its stages share.

#include <algorithm>
#include <cmath>

#include "layout/ProjectLayoutController.h"
#include "model/DisplayPlacementGeometry.h"
#include "platform/AccessibilityNames.h"
#include "store/ProjectStore.h"

namespace quorvane {
namespace {

// The built-in open and save panels, never laid out.
bool isSystemPanel(const std::optional<std::string>& identifier) {
    const std::string text = identifier.value_or("");
    return text == "open-panel" || text == "save-panel";
}

// Returns null when the project has no stored configuration. The pointer leads into the store's
// list, so use it at once and do not hold it across a suspension or a change to the layouts.
const ProjectLayoutConfiguration* configurationOf(const ProjectStore& store, const ProjectID& project) {
    for (const ProjectLayoutConfiguration& configuration : store.projectLayouts().get())
        if (configuration.projectID == project) return &configuration;
    return nullptr;
}

}  // namespace

// Compares everything the run planned with against the present; a single difference ends the run.
// A request without its own isCurrent callable is judged by the remaining tests.
bool ProjectLayoutController::isRequestCurrent(const PlannedLayoutRequest& request) const {
    if (request.isCurrent && !request.isCurrent()) return false;
    if (generation_.get() != request.generation) return false;
    if (store_.activeProjectID().get() != request.project) return false;
    // The whole map is compared, so a membership change of a window that was not planned also
    // makes the run lapse.
    if (store_.projectIDsByWindowID() != request.membership) return false;
    const ProjectLayoutConfiguration* configuration = configurationOf(store_, request.project);
    // Presence has to agree first, which is what makes the dereference on the next line valid.
    // Having no configuration then and now counts as unchanged.
    if (static_cast<bool>(configuration) != request.configuration.has_value()) return false;
    if (configuration && *configuration != *request.configuration) return false;
    if (displays_() != request.displays) return false;
    return std::ranges::all_of(request.plannedWindows, [&](const auto& planned) {
        return isBindingCurrent(planned.first, planned.second, request.project,
                                request.plannedBindingLifetimes);
    });
}

// Checks the binding from both ends: the record must still lead to this window, belong to the
// project, and the window must have the lifetime seen at planning. The lifetime shows a rebinding
// that left record and window ids the same.
bool ProjectLayoutController::isBindingCurrent(
    const WindowRecordID& record, const WindowIdentifier& window, const ProjectID& project,
    const std::unordered_map<WindowRecordID, Uuid>& plannedLifetimes) const {
    if (store_.windowID(record) != window) return false;
    const auto stored = store_.record(record);
    if (!stored || stored->membership != WindowMembership::project(project)) return false;
    const auto planned = plannedLifetimes.find(record);
    // A record without a planned lifetime expects none now, so a window that has gained one since
    // counts as changed, just like one that lost it.
    const std::optional<Uuid> expected =
        planned == plannedLifetimes.end() ? std::nullopt : std::optional<Uuid>(planned->second);
    return store_.bindingLifetime(window) == expected;
}

bool ProjectLayoutController::framesDiffer(const Rect& a, const Rect& b, double tolerance) {
    // Edges are compared instead of origin and size, so small shifts and growth add up. With
    // tolerance 3, spans 0 to 100 and 2 to 104 differ: the left edges by 2, the right edges by 4.
    // A difference of exactly 3 does not count.
    const double differences[] = {a.minX() - b.minX(), a.maxX() - b.maxX(), a.minY() - b.minY(),
                                  a.maxY() - b.maxY()};
    // A NaN compares false, so it never counts as greater.
    return std::ranges::any_of(differences,
                               [tolerance](double difference) { return std::abs(difference) > tolerance; });
}

// The tests ahead of the switch apply to every override, so even a window explicitly set to
// floating is rejected if it is minimized, full screen or not resizable.
bool ProjectLayoutController::isFloatingStandardWindow(
    const LayoutMember& member, const ProjectLayoutConfiguration& configuration) const {
    const WindowAutomationMetadata& window = member.window;
    if (window.id.processIdentifier == eligibility_.ownProcessIdentifier) return false;
    if (window.role != ax::role::window || window.subrole != ax::subrole::standardWindow) return false;
    if (isSystemPanel(window.accessibilityIdentifier)) return false;
    // Requires a state known to be false: an unknown one compares unequal and rejects the window.
    // The movable and resizable tests below demand a known true in the same way.
    if (window.fullScreen != WindowBooleanState::known(false)) return false;
    if (!window.hasValidFrame() || !isManageable(window.visibility) || window.isMinimized) return false;
    if (window.movable != WindowBooleanState::known(true) ||
        window.resizable != WindowBooleanState::known(true))
        return false;
    switch (member.layoutOverride) {
        case WindowLayoutOverride::floating:
            return true;
        case WindowLayoutOverride::tiled:
            return false;
        case WindowLayoutOverride::automatic:
            break;
    }
    // With the automatic override the configuration's list decides, and only for a window whose
    // bundle identifier is persistent.
    return window.hasPersistentBundleIdentifier &&
           std::ranges::find(configuration.floatingApplicationBundleIdentifiers, window.bundleIdentifier) !=
               configuration.floatingApplicationBundleIdentifiers.end();
}

std::vector<LayoutMember> ProjectLayoutController::restorationCandidates(
    const std::vector<LayoutMember>& members, const ProjectLayoutConfiguration& configuration,
    LayoutApplicationIntent intent, const std::unordered_set<WindowRecordID>& restoreFloatingIDs,
    bool tilesMembers) const {
    const bool freeform = configuration.preset == LayoutPreset::freeform;
    std::vector<LayoutMember> candidates;
    for (const LayoutMember& member : members) {
        const bool awaiting = store_.isAwaitingFrameRecovery(member.window.id);
        const bool floating = isFloatingStandardWindow(member, configuration);
        // Three ways in: a passive freeform run takes members awaiting frame recovery; other
        // presets take floating members that are awaiting, named by the caller or part of a
        // project switch; and when members are not tiled, any awaiting member qualifies under
        // every preset. So a freeform reapply that tiles members selects none. A member meeting
        // several conditions is still added once.
        const bool selected = (freeform && intent == LayoutApplicationIntent::passive && awaiting) ||
                              (!freeform && floating &&
                               (awaiting || intent == LayoutApplicationIntent::projectSwitch ||
                                restoreFloatingIDs.contains(member.recordID))) ||
                              (awaiting && !tilesMembers);
        if (selected) candidates.push_back(member);
    }
    return candidates;
}

bool ProjectLayoutController::isMemberUnchanged(
    const LayoutMember& member, const std::vector<WindowDescriptor>& windows,
    const std::unordered_set<WindowRecordID>& exempt,
    const std::unordered_map<WindowIdentifier, Rect>& expectedFrames) {
    const auto live = std::ranges::find_if(
        windows, [&](const WindowDescriptor& window) { return window.id == member.window.id; });
    // A window that has disappeared counts as changed.
    if (live == windows.end()) return false;
    if (!live->automationMetadata().isLayoutEquivalent(member.window)) return false;
    // Exemption waives the frame test alone; the metadata had to match already.
    if (exempt.contains(member.recordID)) return true;
    const auto expected = expectedFrames.find(member.window.id);
    // Without an expected frame, the member is unchanged only if the live window has no frame
    // either. Otherwise the frames must be equal exactly, with no tolerance.
    if (expected == expectedFrames.end()) return !live->frame.has_value();
    return live->frame && *live->frame == expected->second;
}

std::optional<WindowRecordID> ProjectLayoutController::boundRecordID(const WindowIdentifier& window) const {
    return store_.recordID(window);
}

std::vector<ProjectLayoutWindowResult> ProjectLayoutController::appliedWindowResults(
    const std::vector<ProjectLayoutWindowResult>& results) {
    std::vector<ProjectLayoutWindowResult> applied;
    for (const ProjectLayoutWindowResult& result : results)
        if (result.outcome.kind == ProjectLayoutWindowResult::Outcome::Kind::applied)
            applied.push_back(result);
    return applied;
}

std::vector<ProjectLayoutWindowResult> ProjectLayoutController::landedWindowResults(
    const std::vector<ProjectLayoutWindowResult>& results) {
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    const auto landed = [](const ProjectLayoutWindowResult& result) {
        if (result.outcome.kind == Kind::applied) return true;
        // A failed write can still have landed, but that takes both frames to judge. Other
        // outcomes, such as stale, are turned down here.
        if (result.outcome.kind != Kind::failed || !result.requestedFrame || !result.observedFrame)
            return false;
        const Rect& requested = *result.requestedFrame;
        const Rect& observed = *result.observedFrame;
        if (!DisplayPlacementGeometry::isValidFrame(observed) ||
            !DisplayPlacementGeometry::isValidFrame(requested))
            return false;
        // Written so that a NaN difference fails.
        if (!(std::abs(observed.minX() - requested.minX()) <= 3) ||
            !(std::abs(observed.minY() - requested.minY()) <= 3))
            return false;
        // Positive values mean the window came out smaller than requested, which is accepted by
        // any amount. For a requested width of 800, an observed 600 gives 200 and passes, 803
        // gives -3 and passes, 804 gives -4 and fails.
        const double narrower = requested.size.width - observed.size.width;
        const double shorter = requested.size.height - observed.size.height;
        // The finite tests are needed because positive infinity would pass the comparison with -3.
        return std::isfinite(narrower) && std::isfinite(shorter) && narrower >= -3 && shorter >= -3;
    };
    std::vector<ProjectLayoutWindowResult> selected;
    for (const ProjectLayoutWindowResult& result : results)
        if (landed(result)) selected.push_back(result);
    return selected;
}

// Filters by the set but keeps the sequence of the ordered list, which a set could not supply.
// Records found only in the set are left out, and duplicates in the list stay.
std::vector<WindowRecordID> ProjectLayoutController::focusCandidates(
    const std::vector<WindowRecordID>& ordered, const std::unordered_set<WindowRecordID>& set) {
    std::vector<WindowRecordID> candidates;
    for (const WindowRecordID& record : ordered)
        if (set.contains(record)) candidates.push_back(record);
    return candidates;
}

}  // namespace quorvane
