#include "ui/models/ProjectTileModel.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "display/DisplayPlacementGeometry.h"
#include "store/ProjectStore.h"

namespace quorvane {

std::vector<WindowDescriptor> projectTileWindows(const ProjectStore& store, const ProjectID& project,
                                                 const std::vector<WindowDescriptor>& discovered) {
    std::unordered_map<WindowRecordID, std::size_t> positions;
    for (const ProjectLayoutConfiguration& configuration : store.projectLayouts().get()) {
        if (configuration.projectID != project) continue;
        for (std::size_t i = 0; i < configuration.memberOrder.size(); ++i)
            positions.emplace(configuration.memberOrder[i], i);
        break;
    }
    struct Ranked {
        std::size_t rank;
        const WindowDescriptor* window;
    };
    std::vector<Ranked> ranked;
    for (const WindowDescriptor& window : discovered) {
        if (store.projectID(window.id) != project) continue;
        std::size_t rank = std::numeric_limits<std::size_t>::max();
        if (const auto record = store.recordID(window.id))
            if (const auto found = positions.find(*record); found != positions.end()) rank = found->second;
        ranked.push_back({rank, &window});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.rank < b.rank; });
    std::vector<WindowDescriptor> windows;
    windows.reserve(ranked.size());
    for (const Ranked& entry : ranked) windows.push_back(*entry.window);
    return windows;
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
    ProjectTileLook look;
    if (isDark)
        look.fill = {BoardTone::primary, isActive ? 0.045 : 0.018};
    else
        look.fill = isActive ? BoardPaint{BoardTone::white, 0.14} : BoardPaint{};
    if (isDropTarget)
        look.border = {{isDark ? BoardTone::white : BoardTone::darkGrey, 0.95}, 2};
    else if (isDark)
        look.border = {{BoardTone::primary, isActive ? 0.22 : 0.08}, 1};
    else
        look.border = {isActive ? BoardPaint{BoardTone::white, 0.3} : BoardPaint{BoardTone::primary, 0.12},
                       1};
    return look;
}

}  // namespace quorvane
