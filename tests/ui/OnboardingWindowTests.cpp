/*
 * Checks the setup window by itself, with a controller over simulated defaults and a virtual clock
 * in place of a running application. Input reaches the controller through a button, the Return key
 * or a direct call, and the window's texts and buttons are then read back. Most results are
 * checked right after the call that causes them, while the layout test turns the event loop until
 * the sidebar has changed.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QRect>

#include "QtTestApplication.h"
#include "app/OnboardingController.h"
#include "async/VirtualClock.h"
#include "platform/sim/SimUserDefaults.h"
#include "ui/OnboardingWindow.h"

namespace quorvane::testing {
namespace {

// sendEvent delivers before it returns, so callers can check the outcome on the next line, and the
// event may live on the stack.
void pressReturn(QWidget& widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
}

class OnboardingWindowTest : public ::testing::Test {
protected:
    // The order of these members matters: each is built from those above it, and the window,
    // declared last, is destroyed first.
    QApplication& app = qtTestApplication();
    VirtualClock clock;
    SimUserDefaults defaults;
    UserDefaultsOnboardingProgressStore store{defaults};
    OnboardingController controller{store, clock};
    bool trusted = false;
    OnboardingWindow window{controller,
                            {[this] {
                                 // Reads `trusted` anew at each call, so a test changes the
                                 // button's state by setting the flag.
                                 return onboarding::PrimaryButtonInputs{{}, trusted};
                             },
                             {},
                             {}}};
};

TEST_F(OnboardingWindowTest, HeaderPhasesAndHeadingFollowTheController) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Welcome to Quorvane"));
    EXPECT_EQ(window.minimumSize(), QSize(860, 480));
    EXPECT_EQ(window.headerText(), QStringLiteral("Phase 1 of 5"));
    EXPECT_EQ(window.phaseText(0), QStringLiteral("Welcome, current"));
    EXPECT_EQ(window.primaryButton().text(), QStringLiteral("Get started"));

    // Completed on the controller without a click, which shows that the window follows the
    // controller and not its own buttons.
    controller.completeStep(OnboardingStep::welcome);
    EXPECT_EQ(window.headerText(), QStringLiteral("Phase 2 of 5"));
    EXPECT_EQ(window.phaseText(0), QStringLiteral("Welcome, completed"));
    EXPECT_EQ(window.titleText(), QStringLiteral("Your workspace stays yours."));

    window.setUpLaterButton().click();
    EXPECT_EQ(window.headerText(), QStringLiteral("All set"));
    EXPECT_TRUE(window.setUpLaterButton().isHidden());
    EXPECT_EQ(window.titleText(), QString::fromUtf8("Pick up when you’re ready."));
    EXPECT_EQ(window.phaseText(4), QStringLiteral("Ready to go, current"));
}

// On a work area smaller than its minimum the window is made smaller still (WindowFitting): narrower than
// the sidebar and the steps need side by side, the sidebar makes room, and the header's and the action
// bar's buttons show whole; wide enough again, the sidebar comes back.
TEST_F(OnboardingWindowTest, ANarrowWindowGivesTheSidebarsRoomToTheStepsAndShowsItsButtonsWhole) {
    const auto sidebar = [this] {
        return window.findChild<QWidget*>(QStringLiteral("sidebarSurface"))->parentWidget();
    };
    // The button must lie inside the window and be at least as wide as its content needs. In a
    // window 512 wide, a button 100 wide at x = 420 would end at 520 and fail.
    const auto whole = [this](const QPushButton& button) {
        return QRect(QPoint(0, 0), window.size())
                   .contains(QRect(button.mapTo(&window, QPoint(0, 0)), button.size())) &&
               button.width() >= button.minimumSizeHint().width();
    };
    // Lifts the minimum of 860 by 480, which would otherwise keep the resize from reaching 512 by
    // 285.
    window.setMinimumSize(0, 0);
    window.resize(512, 285);
    window.show();
    EXPECT_TRUE(turnUntil([&] { return sidebar()->isHidden(); }));
    EXPECT_TRUE(whole(window.setUpLaterButton()));
    EXPECT_TRUE(whole(window.primaryButton()));
    window.resize(900, 640);
    EXPECT_TRUE(turnUntil([&] { return sidebar()->isVisible(); }));
}

TEST_F(OnboardingWindowTest, ReturnPressesThePrimaryButtonAndAFailedSaveShowsTheErrorLine) {
    pressReturn(window);
    EXPECT_EQ(controller.progress().get().nextStep(), OnboardingStep::privacy);
    pressReturn(window);
    EXPECT_EQ(controller.progress().get().nextStep(), OnboardingStep::accessibility);
    EXPECT_FALSE(window.primaryButton().isEnabled()) << "no window manager yet";
    // Return does nothing while the primary button is disabled, so the step stays where it was.
    pressReturn(window);
    EXPECT_EQ(controller.progress().get().nextStep(), OnboardingStep::accessibility);

    // The flag is set before the controller is told, so an update caused by that call already
    // reads the new value.
    trusted = true;
    controller.setPermissionTrusted(true);
    EXPECT_TRUE(window.primaryButton().isEnabled()) << "turns green by itself";
    // Just one write fails: the first Return shows the error, and the second saves, moves on and
    // clears it.
    defaults.failNextWrites(1);
    pressReturn(window);
    EXPECT_EQ(window.errorText().toStdString(), std::string(onboarding::notSavedMessage));
    pressReturn(window);
    EXPECT_EQ(controller.progress().get().nextStep(), OnboardingStep::demonstration);
    EXPECT_TRUE(window.errorText().isEmpty());
}

}  // namespace
}  // namespace quorvane::testing
