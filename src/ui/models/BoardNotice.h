#pragma once

#include <string>

#include "platform/AppVersion.h"

namespace quorvane {

// What one notice row at the top of the board says; the board decides what its two buttons do.
struct BoardNotice {
    enum class Kind { updateAvailable, crashReport };

    Kind kind = Kind::updateAvailable;
    std::string symbol;
    std::string title;
    std::string detail;
    std::string actionTitle;
    std::string actionHelp;
    bool canAct = false;
    std::string dismissHelp;

    // Title, a comma and a space, then the detail.
    std::string accessibilityLabel() const { return title + ", " + detail; }

    friend bool operator==(const BoardNotice&, const BoardNotice&) = default;
};

// The notice of an available release; its action is enabled while an update check can start.
BoardNotice updateAvailableNotice(const AppVersion& release, bool canCheck);
// The notice offering to send the report of the last unexpected quit.
BoardNotice crashReportNotice();

}  // namespace quorvane
