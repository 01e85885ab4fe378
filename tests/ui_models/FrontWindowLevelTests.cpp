/*
 * Drives FrontWindowLevel with fake windows and checks which registered window floats at level 3
 * while the others sit at 0. The fixture gives the model two callbacks, one for whether the
 * application is active and one for the key window, and the tests steer both through plain fields.
 * Registration, notifications and applyLevels are the calls under test, and their effect is read
 * back from the fakes.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/models/FrontWindowLevel.h"

namespace quorvane {
namespace {

// Levels are stored as set, while orderFront only counts its calls, so a needless repeat shows up
// as a count that is one too high.
struct FakeWindow final : FrontWindowHandle {
    int currentLevel = FrontWindowLevel::normalLevel;
    bool visible = true;
    int orderedFront = 0;
    int level() const override { return currentLevel; }
    void setLevel(int level) override { currentLevel = level; }
    bool isVisible() const override { return visible; }
    void orderFront() override { ++orderedFront; }
};

struct FrontWindowLevelTest : ::testing::Test {
    bool active = true;
    FrontWindowHandle* key = nullptr;
    // Both lambdas read the fields when they are called, so a test must set active and key before
    // the call that consults them.
    FrontWindowLevel levels{[this] { return active; }, [this] { return key; }};
    std::shared_ptr<FakeWindow> settings = std::make_shared<FakeWindow>();
    std::shared_ptr<FakeWindow> onboarding = std::make_shared<FakeWindow>();
    using N = FrontWindowLevel::Notification;
};

TEST_F(FrontWindowLevelTest, TheKeyRegisteredWindowFloatsOnlyWhileActive) {
    key = settings.get();
    levels.registerWindow(settings);
    levels.registerWindow(onboarding);
    EXPECT_EQ(settings->currentLevel, 3);
    EXPECT_EQ(settings->orderedFront, 1);
    EXPECT_EQ(onboarding->currentLevel, 0);

    // key still points at settings here, so the move to onboarding comes from the window passed
    // with the notification.
    levels.handleNotification(N::windowDidBecomeKey, onboarding.get());
    EXPECT_EQ(settings->currentLevel, 0);
    EXPECT_EQ(onboarding->currentLevel, 3);

    // Deactivation drops everything; reactivation brings back the registered key window only.
    levels.handleNotification(N::applicationDidResignActive, nullptr);
    EXPECT_EQ(onboarding->currentLevel, 0);
    // The activation notification carries no window, so the front comes from the key callback,
    // which must be set first.
    key = onboarding.get();
    levels.handleNotification(N::applicationDidBecomeActive, nullptr);
    EXPECT_EQ(onboarding->currentLevel, 3);
    EXPECT_EQ(onboarding->orderedFront, 2);
}

TEST_F(FrontWindowLevelTest, KeyChangesWhileInactiveAndUnregisteredWindowsChangeNothingVisible) {
    active = false;
    levels.registerWindow(settings);
    levels.handleNotification(N::windowDidBecomeKey, settings.get());
    EXPECT_EQ(levels.front(), settings.get());
    EXPECT_EQ(settings->currentLevel, 0);  // front, but the application is not active

    active = true;
    // No notification reports the change of active, so applyLevels has to be called to raise the
    // window already remembered as front.
    levels.applyLevels();
    EXPECT_EQ(settings->currentLevel, 3);
    FakeWindow panel;
    levels.handleNotification(N::windowDidBecomeKey, &panel);  // not registered: front stays
    EXPECT_EQ(levels.front(), settings.get());

    // Reactivating with an unregistered key window leaves every window normal.
    levels.handleNotification(N::applicationDidResignActive, nullptr);
    key = &panel;
    levels.handleNotification(N::applicationDidBecomeActive, nullptr);
    EXPECT_EQ(settings->currentLevel, 0);
    key = nullptr;
    levels.handleNotification(N::applicationDidBecomeActive, nullptr);
    EXPECT_EQ(settings->currentLevel, 0);
}

TEST_F(FrontWindowLevelTest, RegisteringTwiceAndClosingANonFrontWindowChangeNothing) {
    key = settings.get();
    levels.registerWindow(settings);
    levels.registerWindow(onboarding);
    // With onboarding as the key window, a second registration treated as new would move the front
    // away from settings.
    key = onboarding.get();
    levels.registerWindow(onboarding);  // already registered: front stays
    EXPECT_EQ(levels.front(), settings.get());

    levels.handleNotification(N::windowWillClose, onboarding.get());
    EXPECT_EQ(settings->currentLevel, 3);
    EXPECT_EQ(settings->orderedFront, 1);  // a matching level is left alone
    levels.handleNotification(N::windowWillClose, settings.get());
    EXPECT_EQ(settings->currentLevel, 0);
    EXPECT_EQ(levels.front(), nullptr);
}

TEST_F(FrontWindowLevelTest, ReleasedWindowsDropOutAndHiddenWindowsAreNotOrderedFront) {
    settings->visible = false;
    key = settings.get();
    levels.registerWindow(settings);
    EXPECT_EQ(settings->currentLevel, 3);
    EXPECT_EQ(settings->orderedFront, 0);
    // The raw pointer serves only as a lookup value: after the reset below it dangles and must not
    // be dereferenced.
    FrontWindowHandle* gone = onboarding.get();
    levels.registerWindow(onboarding);
    onboarding.reset();
    EXPECT_FALSE(levels.isRegistered(gone));
    levels.handleNotification(N::applicationDidResignActive, nullptr);
    EXPECT_EQ(settings->currentLevel, 0);
}

}  // namespace
}  // namespace quorvane
