#include "ui/models/ProjectTileModel.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "model/DisplayPlacementGeometry.h"
#include "store/ProjectStore.h"

namespace quorvane {

std::vector<WindowDescriptor> inMemberOrder(
    const std::vector<WindowDescriptor>& windows, const std::vector<WindowRecordID>& memberOrder,
    const std::function<std::optional<WindowRecordID>(const WindowIdentifier&)>& recordOf) {
    std::unordered_map<WindowRecordID, std::size_t> positions;
    for (std::size_t i = 0; i < memberOrder.size(); ++i) positions.emplace(memberOrder[i], i);
    std::vector<std::pair<std::size_t, const WindowDescriptor*>> ranked;
    ranked.reserve(windows.size());
    for (const WindowDescriptor& window : windows) {
        std::size_t rank = std::numeric_limits<std::size_t>::max();
        if (const auto record = recordOf(window.id))
            if (const auto found = positions.find(*record); found != positions.end()) rank = found->second;
        ranked.emplace_back(rank, &window);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<WindowDescriptor> sorted;
    sorted.reserve(ranked.size());
    for (const auto& entry : ranked) sorted.push_back(*entry.second);
    return sorted;
}

std::vector<WindowDescriptor> boardWindows(const std::vector<WindowDescriptor>& managedWindows) {
    std::vector<WindowDescriptor> listed;
    for (const WindowDescriptor& window : managedWindows)
        if (isManageable(window.visibility)) listed.push_back(window);
    return listed;
}

std::vector<WindowDescriptor> projectTileWindows(const ProjectStore& store, const ProjectID& project,
                                                 const std::vector<WindowDescriptor>& discovered) {
    std::vector<WindowDescriptor> members;
    for (const WindowDescriptor& window : discovered)
        if (store.projectID(window.id) == project) members.push_back(window);
    static const std::vector<WindowRecordID> none;
    const std::vector<WindowRecordID>* order = &none;
    for (const ProjectLayoutConfiguration& configuration : store.projectLayouts().get()) {
        if (configuration.projectID != project) continue;
        order = &configuration.memberOrder;
        break;
    }
    return inMemberOrder(members, *order,
                         [&store](const WindowIdentifier& window) { return store.recordID(window); });
}

double tilePreviewHeight(const std::optional<DisplayTopologySnapshot>& snapshot, double columnWidth,
                         bool showsCaption) {
    Rect united = Rect::null();
    if (snapshot) {
        for (const TopologyDisplay& display : snapshot->signature.drawableDisplays()) {
            if (!display.visibleFrame) continue;
            const Rect frame = display.visibleFrame->standardized();
            if (united.isNull()) {
                united = frame;
                continue;
            }
            const double minX = std::min(united.minX(), frame.minX());
            const double minY = std::min(united.minY(), frame.minY());
            united = Rect(minX, minY, std::max(united.maxX(), frame.maxX()) - minX,
                          std::max(united.maxY(), frame.maxY()) - minY);
        }
    }
    if (!DisplayPlacementGeometry::isValidFrame(united)) return tile::fallbackPreviewHeight;
    const double innerWidth = columnWidth - tile::horizontalPadding;
    const double height =
        united.size.height * innerWidth / united.size.width + (showsCaption ? tile::captionHeight : 0);
    return std::min(height, tile::maximumPreviewHeight);
}

std::string projectTileAccessibilityValue(bool isActive) {
    return isActive ? "Active project" : "Inactive project";
}

std::string projectTileHelp(const VirtualProject& project) {
    return "Switch to " + project.name;
}

std::optional<std::string> projectTileShortcutText(const VirtualProject& project) {
    if (!project.shortcut) return std::nullopt;
    return project.shortcut->displayString();
}

ProjectTileLook projectTileLook(bool isDark, bool isActive, bool isDropTarget) {
    const BoardColor primary = boardColor(BoardPaletteRole::primary, isDark);
    ProjectTileLook look;
    if (isDark)
        look.fill = primary.opacity(isActive ? 0.045 : 0.018);
    else
        look.fill = isActive ? boardWhite.opacity(0.14) : boardClear;
    if (isDropTarget) {
        const BoardColor strong = isDark ? boardWhite : BoardColor{0.15, 0.15, 0.15, 1};
        look.border = {strong.opacity(0.95), 2};
    } else if (isDark) {
        look.border = {primary.opacity(isActive ? 0.22 : 0.08), 1};
    } else {
        look.border = {isActive ? boardWhite.opacity(0.3) : primary.opacity(0.12), 1};
    }
    return look;
}

}  // namespace quorvane
