#pragma once

#include <optional>
#include <string>

#include "platform/AppVersion.h"
#include "platform/Geometry.h"

namespace quorvane {

// What the tray icon shows: the paused symbol or the application's icon, a corner dot while a new
// version is announced, and its accessible label and tooltip.
struct BoardStatusItemLook {
    bool paused = false;
    bool showsDot = false;
    std::string accessibilityLabel;
    std::string tooltip;

    friend bool operator==(const BoardStatusItemLook&, const BoardStatusItemLook&) = default;
};

BoardStatusItemLook boardStatusItemLook(bool paused, const std::optional<AppVersion>& announcedRelease);

// The tray icon as the toolkit shows it. Main thread.
class BoardStatusItemShowing {
public:
    virtual ~BoardStatusItemShowing() = default;

    virtual void show(const BoardStatusItemLook& look) = 0;
    virtual void setHighlighted(bool highlighted) = 0;
    // The icon's rectangle in global top-left space, when the tray tells a usable one.
    virtual std::optional<Rect> iconRectangle() = 0;
};

}  // namespace quorvane
