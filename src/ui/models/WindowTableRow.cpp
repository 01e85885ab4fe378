/*
 * Turns windows into finished rows for the window table, joining each window's own data with what
 * the project store knows about it. All rows of a table read the same context and keep the order
 * of the windows passed in. The record behind a row comes from boundRecord, which both the origin
 * text and the layout part use, so an unbound window gets no origin and counts as unassigned in
 * the layout part.
 */
#include "ui/models/WindowTableRow.h"

#include <algorithm>

#include "display/DisplayTopology.h"
#include "model/WindowDescriptor.h"
#include "store/ProjectStore.h"
#include "ui/models/ProjectAssignmentMenu.h"

namespace quorvane {

std::string windowRowTitle(const WindowDescriptor& window) {
    return window.evidenceTitle();
}

std::string windowStateText(const WindowDescriptor& window) {
    // Minimized wins over Focused; a window that is neither reads Visible.
    if (window.isMinimized) return "Minimized";
    return window.isFocused ? "Focused" : "Visible";
}

std::optional<std::string> assignmentOriginText(const ProjectStore& store, const WindowDescriptor& window) {
    const auto record = boundRecord(store, window);
    if (!record) return std::nullopt;
    // Membership is tested before origin, so an unassigned record reads as a manual exclusion
    // whatever origin it carries.
    if (record->membership.kind == WindowMembership::Kind::unassigned) return "Manual Unassigned exclusion";
    switch (record->assignmentOrigin.kind) {
        case AssignmentOrigin::Kind::applicationRule:
            return "Automatic · application rule";
        case AssignmentOrigin::Kind::manual:
            return "Manual override";
        case AssignmentOrigin::Kind::currentProject:
            return "Automatic · project active on admission";
    }
    return std::nullopt;
}

WindowTableRow makeWindowTableRow(const WindowDescriptor& window, const WindowTableContext& context) {
    const ProjectStore& store = context.store;
    WindowTableRow row;
    row.id = window.id;
    row.applicationName = window.applicationName;
    row.bundleIdentifier = window.bundleIdentifier;
    row.isSessionOnly = !window.hasPersistentBundleIdentifier;
    row.title = windowRowTitle(window);
    row.placement = store.displayPlacementDescription(window.id, context.settledDisplays);
    row.currentProject = currentProject(store, window.id);
    row.projectMenuHelp = "Set the project for " + window.applicationName + ": " + row.title;
    row.originText = assignmentOriginText(store, window);
    // The comparison below needs originText already set. A routing entry "Manual override" beside
    // the same origin text is left out; with no origin text a present entry differs from none and
    // is shown.
    const auto& routing = context.routingDiagnostics;
    // Routing words a record it kept or assigned as the origin line does: that line shows once.
    if (const auto entry = routing.find(window.id); entry != routing.end() && entry->second != row.originText)
        row.routingText = entry->second;
    row.projectCellEnabled = context.projectCellsEnabled;
    // Looks the bound record up again by itself, so the store must not change while a row is being
    // built, or origin and layout could describe different records.
    row.layout = windowLayoutParticipation(window, store, context.ownProcessIdentifier);
    row.processIdentifier = std::to_string(window.processIdentifier);
    row.role = window.windowType();
    row.frame = window.frameDescription();
    row.state = windowStateText(window);
    return row;
}

std::vector<WindowTableRow> makeWindowTableRows(const std::vector<WindowDescriptor>& windows,
                                                const WindowTableContext& context) {
    std::vector<WindowTableRow> rows;
    rows.reserve(windows.size());
    for (const WindowDescriptor& window : windows) rows.push_back(makeWindowTableRow(window, context));
    return rows;
}

}  // namespace quorvane
