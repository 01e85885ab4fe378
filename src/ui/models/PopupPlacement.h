#pragma once

#include "platform/Geometry.h"

namespace quorvane {

// Where a popup opens beside the control that opens it. Every rectangle is in global top-left space
// (the pointer's and the windows' space); `workArea` is the work area of the display the control is on.

enum class PopupSide {
    // Under the control, its leading edges aligned; above it when the room below is too short.
    below,
    // Beside the control's trailing edge, tops aligned; beside its leading edge when the room on the
    // trailing side is too narrow.
    trailing,
};

// The popup's top-left corner: on the preferred side of `anchor` where the work area has room for it,
// else on the opposite side, else moved along that axis into the work area (it then covers the anchor);
// always shifted along the other axis to fit. A popup larger than the work area keeps its top-left corner
// at the work area's.
Point popupOrigin(const Rect& anchor, const Size& popup, const Rect& workArea,
                  PopupSide side = PopupSide::below);

}  // namespace quorvane
