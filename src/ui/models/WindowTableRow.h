#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/VirtualProject.h"
#include "model/WindowIdentifier.h"
#include "ui/models/WindowLayoutControlModel.h"

namespace quorvane {

class ProjectStore;
struct DisplayTopologySnapshot;
struct WindowDescriptor;

// Everything one row of the inspector's window table shows, recomputed from the live descriptor and
// the live store.
struct WindowTableRow {
    WindowIdentifier id;
    // Application cell.
    std::string applicationName;
    std::string bundleIdentifier;
    bool isSessionOnly = false;
    // Window cell.
    std::string title;
    std::string placement;
    // Project cell.
    std::optional<VirtualProject> currentProject;
    std::string projectMenuHelp;
    std::optional<std::string> originText;
    std::optional<std::string> routingText;  // none where it would repeat the origin line
    bool projectCellEnabled = false;
    // Layout cell.
    WindowLayoutParticipation layout;
    // Process, role, frame, state.
    std::string processIdentifier;
    std::string role;
    std::string frame;
    std::string state;
    friend bool operator==(const WindowTableRow&, const WindowTableRow&) = default;
};

namespace window_table {

inline constexpr const char* sessionOnlyText = "Session only. This app has no stable application ID.";

struct Column {
    const char* header;
    int minimumWidth;
    int idealWidth;  // equal to the minimum for fixed columns
};
inline constexpr Column columns[] = {
    {"Application", 140, 180}, {"Window", 180, 260}, {"Project", 130, 150},
    {"Layout", 170, 210},      {"PID", 60, 60},      {"Role", 120, 170},
    {"Frame", 150, 170},       {"State", 70, 70},    {"Proof actions", 140, 140},
};
enum ColumnIndex { application, window, project, layout, pid, role, frame, state, proofActions, columnCount };

}  // namespace window_table

// "Untitled" without a title, else the privacy-safe title.
std::string windowRowTitle(const WindowDescriptor& window);
// "Minimized", "Focused" or "Visible".
std::string windowStateText(const WindowDescriptor& window);
// The reason the bound record belongs where it is; none for an unbound window.
std::optional<std::string> assignmentOriginText(const ProjectStore& store, const WindowDescriptor& window);

// What every row reads besides its window: the store, the settled displays and the routing texts.
struct WindowTableContext {
    const ProjectStore& store;
    const std::optional<DisplayTopologySnapshot>& settledDisplays;
    const std::unordered_map<WindowIdentifier, std::string>& routingDiagnostics;
    std::int32_t ownProcessIdentifier = 0;
    bool projectCellsEnabled = false;
};
WindowTableRow makeWindowTableRow(const WindowDescriptor& window, const WindowTableContext& context);
std::vector<WindowTableRow> makeWindowTableRows(const std::vector<WindowDescriptor>& windows,
                                                const WindowTableContext& context);

}  // namespace quorvane
