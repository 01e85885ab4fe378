/*
 * Derives what the project board shows from the runtime's controllers and the board's own state.
 * The constructor subscribes to the runtime's observable fields and funnels every change into one
 * signal without a payload; observers then read the derived values again. Those values are
 * computed on each call and not cached, so they agree with the controllers at that moment.
 * Availability and busy checks feed the enabled state, the section flags and the message, while
 * the column count feeds the width and the miniature height.
 */
#include "ui/models/ProjectBoardView.h"

#include <algorithm>

#include "app/AccessibilityPermissionController.h"
#include "app/AppRuntimeController.h"
#include "display/DisplayInventoryController.h"
#include "layout/LayoutOutcomeText.h"
#include "layout/ProjectLayoutApplying.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/BoardExternalDrag.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/ProjectTileModel.h"
#include "ui/models/SpatialPreviewGeometry.h"
#include "ui/models/SystemBoardWorkspace.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

constexpr double contentWidth = ProjectBoardView::boardWidth - 2 * ProjectBoardView::padding;

// Every field the board reads lives in a long-lived controller that hands it out read-only; following
// it changes nothing of it.
template <class T>
Connection follow(const Observable<T>& field, Signal<>& changed) {
    // The callback keeps a reference to `changed`, so the signal must outlive the returned
    // connection. In the board this holds because `changed_` is declared before `followed_` and is
    // therefore destroyed after it.
    return const_cast<Observable<T>&>(field).subscribe([&changed](const T&) { changed.emit(); });
}

}  // namespace

BoardGridColumns boardGridColumns(std::size_t columns) {
    // Clamped while still unsigned, before the narrowing to int. A count of 0 becomes 1, which
    // also keeps the division below away from zero.
    const int count = static_cast<int>(std::clamp<std::size_t>(
        columns, 1, static_cast<std::size_t>(ProjectBoardView::maximumVisibleColumns)));
    // The gaps come off first, then the rest is shared: for 3 columns (616 - 2 * 8) / 3 = 200, for
    // 2 columns (616 - 8) / 2 = 304.
    return {(contentWidth - ProjectBoardView::columnSpacing * (count - 1)) / count, count};
}

ProjectBoardView::ProjectBoardView(AppRuntimeController& runtime, SettingsRouter& settingsRouter,
                                   std::optional<BoardNavigationActions> navigation, bool usesWindowGlass,
                                   bool isPlacementOnly, std::shared_ptr<BoardExternalDrag> externalDrag)
    : runtime_(runtime),
      settingsRouter_(settingsRouter),
      navigation_(std::move(navigation)),
      usesWindowGlass_(usesWindowGlass),
      isPlacementOnly_(isPlacementOnly),
      topPadding_(isPlacementOnly ? placementOnlyTopPadding : 0),
      externalDrag_(std::move(externalDrag)) {
    // The order matters: followRuntime() reads `runtime_` and `externalDrag_`, which the
    // initialisers have set by now, and the drag and drop below takes `*operations_`, so the
    // operations must exist before it.
    followRuntime();
    operations_ = BoardOperations::make(*this);
    dragAndDrop_ = std::make_unique<BoardDragAndDrop>(*this, std::make_shared<SystemBoardWorkspace>(runtime_),
                                                      *operations_);
}

// Defined here because destroying the unique_ptr needs the complete BoardDragAndDrop, which the
// header only declares.
ProjectBoardView::~ProjectBoardView() = default;

std::unordered_map<WindowIdentifier, std::string> layoutFailuresOf(const ProjectLayoutResult& result,
                                                                   const ProjectStore& store) {
    using Kind = ProjectLayoutWindowResult::Outcome::Kind;
    std::unordered_map<WindowIdentifier, std::string> failures;
    for (const ProjectLayoutWindowResult& window : result.windows) {
        // Geometry failures are kept apart from the outcomes, keyed by record ID, so a window can
        // count as failed although its outcome kind is neither failed nor stale.
        const bool failedGeometry = result.geometryFailures.contains(window.recordID);
        const bool failed = window.outcome.kind == Kind::failed || window.outcome.kind == Kind::stale ||
                            window.tooLargeForPlace || failedGeometry;
        if (!failed) continue;
        // The result speaks of records, the cards of windows. A record without a window ID in the
        // store is left out, and emplace keeps the first sentence should two records lead to the
        // same window.
        if (const auto id = store.windowID(window.recordID))
            failures.emplace(*id, problemMessage(window, failedGeometry));
    }
    return failures;
}

std::unordered_map<WindowIdentifier, std::string> ProjectBoardView::layoutFailures() const {
    const auto& workspace = runtime_.collaborators().workspace;
    const auto layouts = workspace ? workspace->state().layoutController.get() : nullptr;
    if (!layouts || !layouts->lastResult().get()) return {};
    const ProjectLayoutResult& result = *layouts->lastResult().get();
    const ProjectStore& store = runtime_.projectStore();
    // The last result may belong to a project that was active before. Its failures are dropped
    // instead of being shown under the project that is active now.
    if (result.plan.projectID != store.activeProjectID().get()) return {};
    return layoutFailuresOf(result, store);
}

void ProjectBoardView::followRuntime() {
    const auto& c = runtime_.collaborators();
    followed_.push_back(follow(runtime_.capabilityPolicy(), changed_));
    followed_.push_back(follow(runtime_.readiness(), changed_));
    followed_.push_back(follow(runtime_.lastCommandMessage(), changed_));
    followed_.push_back(follow(c.permission.status(), changed_));
    followed_.push_back(follow(c.recovery.state(), changed_));
    followed_.push_back(follow(c.projectStore.projects(), changed_));
    followed_.push_back(follow(c.projectStore.activeProjectID(), changed_));
    followed_.push_back(follow(c.projectStore.recordsByID(), changed_));
    followed_.push_back(follow(c.projectStore.recordIDByWindowID(), changed_));
    // Discovery, display inventory and workspace may each be absent, and only those present are
    // followed. The derived values make the same checks and fall back to an empty list, no
    // snapshot or not busy.
    if (c.discovery) followed_.push_back(follow(c.discovery->managedWindows(), changed_));
    // The miniatures draw the displays: a display change alone redraws them.
    if (c.displayInventory) followed_.push_back(follow(c.displayInventory->snapshot(), changed_));
    if (c.workspace) {
        const auto& s = c.workspace->state();
        followed_.push_back(follow(s.isSwitching, changed_));
        followed_.push_back(follow(s.isUpdatingAssignment, changed_));
        followed_.push_back(follow(s.lastLayoutDragMessage, changed_));
        if (const auto layouts = s.layoutController.get())
            followed_.push_back(follow(layouts->lastResult(), changed_));
    }
    // A window dragged in from another application moves the board's drag feedback.
    if (externalDrag_) followed_.push_back(externalDrag_->subscribe([this] { changed_.emit(); }));
}

void ProjectBoardView::installExternalDrop() {
    if (!externalDrag_) return;
    // Assignment replaces an earlier handler, so among boards sharing one drag object the last to
    // run this receives the drop.
    externalDrag_->drop = [this](const WindowIdentifier& window, Point screenPoint) {
        dragAndDrop_->dropExternalWindow(window, screenPoint);
    };
}

void ProjectBoardView::setEnvironment(const ProjectBoardEnvironment& environment) {
    // Setting an equal environment emits nothing, which spares the observers a needless repaint.
    if (environment == environment_) return;
    environment_ = environment;
    changed_.emit();
}

void ProjectBoardView::openSettings() const {
    // The fallback also serves when `navigation_` is present but its openSettings is empty. With
    // neither set, the call does nothing.
    if (navigation_ && navigation_->openSettings) {
        navigation_->openSettings();
    } else if (openSettingsFallback_) {
        openSettingsFallback_();
    }
}

bool ProjectBoardView::admitsExplicitCommands() const {
    return runtime_.capabilityPolicy().get().admitsExplicitCommands;
}

bool ProjectBoardView::workspaceIsBusy() const {
    const auto& workspace = runtime_.collaborators().workspace;
    if (!workspace) return false;
    return workspace->state().isSwitching.get() || workspace->state().isUpdatingAssignment.get();
}

bool ProjectBoardView::isDarkAppearance() const {
    // The qualification is needed: inside the class the plain name finds this member, which takes
    // no arguments, and hides the free function. The same applies to tilePreviewHeight().
    return quorvane::isDarkAppearance(environment_.appearance, environment_.desktopPrefersDark);
}

bool ProjectBoardView::isBusy() const {
    return state_.working || workspaceIsBusy();
}

bool ProjectBoardView::controlsEnabled() const {
    return admitsExplicitCommands() && !isBusy();
}

bool ProjectBoardView::canForgetRecords() const {
    const auto& c = runtime_.collaborators();
    // Unlike controlsEnabled(), this does not ask the capability policy. It needs accessibility
    // trust, finished recovery, a runtime that has not stopped and an idle board, all at once.
    return c.permission.status().get() == AccessibilityPermissionController::Status::trusted &&
           c.recovery.state().get().kind == WorkspaceRecoveryState::Kind::ready &&
           runtime_.readiness().get().kind != AppRuntimeReadiness::Kind::stopped && !isBusy();
}

std::optional<std::string> ProjectBoardView::displayedMessage() const {
    // The first source that has a message wins: the board's own result, then the layout drag, then
    // the last command. An older command message therefore reappears once the board's own message
    // clears.
    if (state_.message) return state_.message;
    if (const auto& workspace = runtime_.collaborators().workspace) {
        if (const auto& dragMessage = workspace->state().lastLayoutDragMessage.get()) return dragMessage;
    }
    if (auto command = runtime_.lastCommandMessage().get()) return command;
    // Otherwise the first thing the window manager cannot do, as the setup and Diagnostics say it: under
    // one that cannot minimise, a switch leaves the other projects' windows where they are.
    const AccessibilityPermissionController& permission = runtime_.collaborators().permission;
    // Without trust sections() asks for the access prompt, so no shortfall is named beside it.
    if (permission.status().get() != AccessibilityPermissionController::Status::trusted) return std::nullopt;
    const std::vector<std::string> shortfalls =
        windowManagerShortfalls(permission.windowManagerAbilities(), permission.windowManagerName());
    if (shortfalls.empty()) return std::nullopt;
    return shortfalls.front();
}

std::vector<WindowDescriptor> ProjectBoardView::unassignedWindows() const {
    std::vector<WindowDescriptor> result;
    const auto& c = runtime_.collaborators();
    if (!c.discovery) return result;
    for (const auto& window : boardWindows(c.discovery->managedWindows().get()))
        if (!c.projectStore.projectID(window.id)) result.push_back(window);
    return result;
}

bool ProjectBoardView::hasUnassignedWindows() const {
    const auto& c = runtime_.collaborators();
    if (!c.discovery) return false;
    // Must use the same test as unassignedWindows(), because gridColumns() and sections() reserve
    // the column on this answer. It stops at the first match and copies no matching windows into a
    // second list.
    const auto windows = boardWindows(c.discovery->managedWindows().get());
    return std::any_of(windows.begin(), windows.end(),
                       [&](const WindowDescriptor& window) { return !c.projectStore.projectID(window.id); });
}

bool ProjectBoardView::preservesControlAppearance() const {
    if (!admitsExplicitCommands()) return false;
    const auto& workspace = runtime_.collaborators().workspace;
    const bool switching = workspace && workspace->state().isSwitching.get();
    // Keeps the controls' look although controlsEnabled() is already false. While busy this lasts
    // until the busy feedback shows, so an operation of 0.2 s ends without the controls
    // flickering. While records are being forgotten it lasts throughout, unless a project switch
    // runs.
    return (state_.forgettingRecords && !switching) || (isBusy() && !state_.showsBusyFeedback);
}

BoardGridColumns ProjectBoardView::gridColumns() const {
    std::size_t columns = runtime_.collaborators().projectStore.projects().get().size();
    // The unassigned windows take a column of their own: two projects and one unassigned window
    // make 3 columns of 200 points. With no projects and no such window the count is 0, which
    // boardGridColumns() raises to 1.
    if (!isPlacementOnly_ && hasUnassignedWindows()) ++columns;
    return boardGridColumns(columns);
}

double ProjectBoardView::tilePreviewHeight(const std::vector<WindowDescriptor>& windows) const {
    const auto& inventory = runtime_.collaborators().displayInventory;
    const std::optional<DisplayTopologySnapshot> snapshot =
        inventory ? inventory->snapshot().get() : std::nullopt;
    // Without a display snapshot there are no names to look up, so no caption height is asked for.
    const bool caption =
        snapshot && !occupiedDisplayNames(windows, snapshot->signature.drawableDisplays()).empty();
    return quorvane::tilePreviewHeight(snapshot, gridColumns().columnWidth, caption);
}

ProjectBoardSections ProjectBoardView::sections() const {
    ProjectBoardSections sections;
    const bool trusted = runtime_.collaborators().permission.status().get() ==
                         AccessibilityPermissionController::Status::trusted;
    sections.accessibilityRequired = !trusted;
    // A placement-only board clears every flag except the access prompt. On a full board the
    // notices and the unassigned column also need trust, while the busy row, the message and the
    // control bar do not.
    sections.notices = trusted && !isPlacementOnly_;
    sections.unassignedColumn = trusted && !isPlacementOnly_ && hasUnassignedWindows();
    sections.busyRow = !isPlacementOnly_ && !state_.forgettingRecords && isBusy() && state_.showsBusyFeedback;
    sections.message = !isPlacementOnly_ && displayedMessage().has_value();
    sections.controlBar = !isPlacementOnly_;
    return sections;
}

}  // namespace quorvane
