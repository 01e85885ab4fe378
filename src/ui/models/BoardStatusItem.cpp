/*
 * Builds the tray icon's look from the paused flag and an optional announced release.
 */
#include "ui/models/BoardStatusItem.h"

namespace quorvane {

BoardStatusItemLook boardStatusItemLook(bool paused, const std::optional<AppVersion>& announcedRelease) {
    BoardStatusItemLook look;
    look.paused = paused;
    look.accessibilityLabel = paused ? "Quorvane paused" : "Quorvane";
    look.tooltip = "Quorvane projects";
    if (announcedRelease) {
        // Paused with version 2.1 announced, the label reads "Quorvane paused, Version 2.1 is
        // available"; the tooltip is replaced and does not mention the pause.
        const std::string text = "Version " + announcedRelease->version + " is available";
        look.showsDot = true;
        look.accessibilityLabel += ", " + text;
        look.tooltip = "Quorvane \u2014 " + text;
    }
    return look;
}

}  // namespace quorvane
