#pragma once

#include <optional>
#include <unordered_map>
#include <vector>

#include "model/LayoutPlan.h"
#include "model/WindowIdentifier.h"
#include "model/WindowRecordID.h"
#include "platform/Geometry.h"

namespace quorvane {

// Where the windows that found no room in a tiled layout go: they stay where they are when that keeps
// clear of the tiles, else back to where the operation found them (grown to their learned minimum),
// else to the nearest free spot of their display, else they stay if their title bar is reachable, else
// they are clamped onto their display. Pure value code.
struct LayoutOverflowReturn {
    // A window without room and the frame it is to be given.
    struct Target {
        WindowRecordID recordID;
        WindowIdentifier windowID;
        Rect frame;

        friend bool operator==(const Target&, const Target&) = default;
    };

    LayoutOverflowReturn() = delete;

    // The windows to move, in display plan order, then overflow order; empty when none needs to move.
    // `originFrames` are the frames before the operation began, `nowFrames` the current ones.
    static std::vector<Target> targets(
        const std::vector<DisplayLayoutPlan>& displayPlans,
        const std::unordered_map<WindowRecordID, WindowIdentifier>& windowIDsByRecord,
        const std::unordered_map<WindowIdentifier, Rect>& nowFrames,
        const std::unordered_map<WindowIdentifier, Rect>& originFrames,
        const std::vector<LayoutDisplay>& displays,
        const std::unordered_map<WindowIdentifier, Size>& minimumSizes);

    // Some display's visible frame, grown by 1 point on every side, contains the rectangle.
    static bool fitsOnDisplay(const std::vector<LayoutDisplay>& displays, const Rect& rect);

    // The rectangle keeps at least gap − 1 points from every occupied frame along some axis.
    static bool isClear(const std::vector<Rect>& occupied, const Rect& rect, double gap);

    // The clear frame of the given size on one display nearest to the preferred origin; ties go to the
    // higher, then the further left one.
    static std::optional<Rect> nearestFreeFrame(const std::vector<Rect>& occupied, Point preferredOrigin,
                                                Size size, const Rect& visibleFrame, double gap);

    // The window's title strip (its top 28 points) can be reached on some display.
    static bool hasReachableTitleBar(const std::vector<LayoutDisplay>& displays, const Rect& rect);
};

}  // namespace quorvane
