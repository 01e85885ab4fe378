#pragma once

#include <string>
#include <vector>

namespace quorvane {

class UserDefaultsStoring;
class ScreenCaptureAccessChecking;

// The setting of the captured-image move animation ("snapshotWindowAnimations", off when absent) and
// whether window images can be read. Nothing can be granted on this desktop: images need a compositing
// window manager, so asking again only reads again. Main thread.
class SnapshotAnimationSettingsSection {
public:
    static constexpr const char* defaultsKey = "snapshotWindowAnimations";
    static constexpr const char* groupTitle = "Window animations";
    static constexpr const char* toggleTitle = "Smoother window animations";
    static constexpr const char* toggleDetail =
        "Uses temporary images to smooth individual window moves. Swapping and resizing animate the live "
        "windows. Images stay in memory and are never saved or sent.";
    static constexpr const char* accessGranted = "Compositing window manager running";
    static constexpr const char* accessNeeded =
        "Needs a compositing window manager. Window management continues to work without it.";
    static constexpr const char* allowButton = "Check again";
    static constexpr const char* grantedSymbol = "checkmark.circle";

    // What the section shows below its switch, top to bottom.
    enum class Row { grantedLabel, explanation, allowButton };

    SnapshotAnimationSettingsSection(UserDefaultsStoring& defaults, ScreenCaptureAccessChecking& access);

    bool enabled() const { return enabled_; }
    bool hasAccess() const { return hasAccess_; }
    // The switch: stores the setting at once; turning it on without access asks (reads) again.
    void setEnabled(bool enabled);
    // The "Check again" button, and the application becoming active again: the access is read again.
    void readAccess();

    std::vector<Row> rows() const;

private:
    UserDefaultsStoring& defaults_;
    ScreenCaptureAccessChecking& access_;
    bool enabled_;
    bool hasAccess_;
};

}  // namespace quorvane
