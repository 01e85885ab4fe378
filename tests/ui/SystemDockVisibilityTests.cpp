#include "ui/SystemDockVisibility.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QFrame>
#include <QWidget>
#include <memory>

#include "platform/sim/SimTaskbarListing.h"
#include "ui/QtTestApplication.h"

// Which of our windows get a taskbar entry, offscreen: every window and dialog is prepared as it is shown
// with the current choice, a change reaches the shown ones, and popups and overlays are left alone.
namespace quorvane::testing {
namespace {

class SystemDockVisibilityTest : public ::testing::Test {
protected:
    std::optional<bool> listed(QWidget& widget) const {
        const auto found = listing.listedByWindow.find(widget.winId());
        if (found == listing.listedByWindow.end()) return std::nullopt;
        return found->second;
    }

    QApplication& application = qtTestApplication();  // before the filter installs itself on it
    SimTaskbarListing listing;
    SystemDockVisibility dock{listing};
};

TEST_F(SystemDockVisibilityTest, WindowsFollowTheChoiceAndPopupsAreLeftAlone) {
    QWidget settings;
    settings.show();
    EXPECT_EQ(listed(settings), false);  // "Tray Only" until told otherwise

    dock.applyDockVisibility(DockVisibilityPreference::menuBarAndDock);
    EXPECT_EQ(listed(settings), true);
    QDialog feedback(&settings);
    feedback.show();
    EXPECT_EQ(listed(feedback), true);

    // A hidden window is prepared again when it is shown.
    QWidget setup;
    setup.show();
    setup.hide();
    dock.applyDockVisibility(DockVisibilityPreference::menuBarOnly);
    EXPECT_EQ(listed(settings), false);
    EXPECT_EQ(listed(feedback), false);
    EXPECT_EQ(listed(setup), true);
    setup.show();
    EXPECT_EQ(listed(setup), false);

    QFrame popup(nullptr, Qt::Popup);
    popup.show();
    QWidget overlay(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    overlay.show();
    dock.applyDockVisibility(DockVisibilityPreference::menuBarAndDock);
    EXPECT_FALSE(listed(popup).has_value());
    EXPECT_FALSE(listed(overlay).has_value());
}

}  // namespace
}  // namespace quorvane::testing
