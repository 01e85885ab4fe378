/*
 * Drives the view through its switch and its button, with simulated defaults and screen capture
 * access behind it. The switch writes the stored setting and decides whether any access row shows
 * at all. While it is on, the access state picks between the granted label and the explanation
 * with its button. The steps build on each other, so their order matters.
 */
#include "ui/settings/SnapshotAnimationSettingsView.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "../GrabSaving.h"
#include "SettingsWidgetTestSupport.h"
#include "platform/sim/SimScreenCaptureAccess.h"
#include "platform/sim/SimUserDefaults.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsToggleRow.h"

// The window animations section in each state, offscreen; the grabs are saved as PNG files to look at.
namespace quorvane {
namespace {

TEST(SnapshotAnimationSettingsViewTest, ShowsTheSwitchThenTheAccessRowsTheSettingAllows) {
    settingsTestApplication();
    SimUserDefaults defaults;
    SimScreenCaptureAccess access;
    SnapshotAnimationSettingsView view(defaults, access);
    view.resize(520, 220);
    view.show();
    // Reads granted label, explanation and button in that order. isVisible() is false for a child
    // of an unshown window, so show() has to come first.
    const auto visible = [&view] {
        return std::vector<bool>{view.grantedLabel()->isVisible(), view.explanation()->isVisible(),
                                 view.allowButton()->isVisible()};
    };
    EXPECT_FALSE(view.toggle()->isOn());
    EXPECT_EQ(visible(), (std::vector<bool>{false, false, false}));
    saveGrab(view, "animations-off");

    view.toggle()->toggle()->click();
    EXPECT_TRUE(defaults.boolForKey("snapshotWindowAnimations"));
    EXPECT_EQ(visible(), (std::vector<bool>{false, true, true}));
    EXPECT_EQ(view.explanation()->text(),
              "Needs a compositing window manager. Window management continues to work without it.");
    // Nothing is granted here: the button only looks for a compositing manager again.
    EXPECT_EQ(view.allowButton()->text(), QStringLiteral("Check again"));
    saveGrab(view, "animations-without-compositing");

    access.setGranted(true);
    view.allowButton()->click();
    EXPECT_EQ(visible(), (std::vector<bool>{true, false, false}));
    saveGrab(view, "animations-with-compositing");

    // Access is still granted here, so the hidden label shows that the setting alone removes the
    // rows.
    view.toggle()->toggle()->click();
    EXPECT_FALSE(defaults.boolForKey("snapshotWindowAnimations"));
    EXPECT_EQ(visible(), (std::vector<bool>{false, false, false}));
}

}  // namespace
}  // namespace quorvane
