#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/DisplayTopology.h"
#include "model/ProjectID.h"
#include "model/VirtualProject.h"
#include "model/WindowDescriptor.h"
#include "ui/models/BoardOutline.h"

// What a project tile of the board shows, apart from its miniature: the windows it lists and in which
// order, the miniature's height, the header's texts and the tile's look.
namespace quorvane {

class ProjectStore;

namespace tile {

inline constexpr double fallbackPreviewHeight = 96;
inline constexpr double captionHeight = 14;
inline constexpr double maximumPreviewHeight = 190;
// Horizontal padding of a tile, both sides together.
inline constexpr double horizontalPadding = 16;

}  // namespace tile

// `windows` ranked by the position of their record (`recordOf`) in `memberOrder`; windows without a
// record or whose record is not listed come last; equal ranks keep their order.
std::vector<WindowDescriptor> inMemberOrder(
    const std::vector<WindowDescriptor>& windows, const std::vector<WindowRecordID>& memberOrder,
    const std::function<std::optional<WindowRecordID>(const WindowIdentifier&)>& recordOf);

// The discovered windows that belong to `project`, in its layout's member order (none without a layout).
// The windows the board lists, from discovery's managed windows (in its order): the visible ones and the
// minimised ones, which the board lists too (an inactive project's windows are minimised while it is
// inactive). Windows on another desktop are left out.
std::vector<WindowDescriptor> boardWindows(const std::vector<WindowDescriptor>& managedWindows);

std::vector<WindowDescriptor> projectTileWindows(const ProjectStore& store, const ProjectID& project,
                                                 const std::vector<WindowDescriptor>& discovered);

// The miniature's height for a column `columnWidth` wide: the union of the drawable displays' visible
// frames scaled to the tile's inner width, plus the caption line when shown, at most 190; 96 when there
// is no snapshot or the union is not a valid frame.
double tilePreviewHeight(const std::optional<DisplayTopologySnapshot>& snapshot, double columnWidth,
                         bool showsCaption);

// The header's accessibility value and help text.
std::string projectTileAccessibilityValue(bool isActive);
std::string projectTileHelp(const VirtualProject& project);
// The shortcut text at the header's trailing end, none without a shortcut.
std::optional<std::string> projectTileShortcutText(const VirtualProject& project);

struct ProjectTileLook {
    BoardColor fill = boardClear;
    BoardOutline border;

    friend bool operator==(const ProjectTileLook&, const ProjectTileLook&) = default;
};

ProjectTileLook projectTileLook(bool isDark, bool isActive, bool isDropTarget);

}  // namespace quorvane
