#include <gtest/gtest.h>

#include "async/ManualExecutor.h"
#include "platform/sim/SimDesktopAppearance.h"

// The scripted desktop appearance tells its subscribers of real changes only, on the main executor.
namespace quorvane {
namespace {

TEST(SimDesktopAppearanceTest, AnnouncesRealChangesOnTheMainExecutor) {
    ManualExecutor main;
    SimDesktopAppearance desktop(main);
    int told = 0;
    auto subscription = desktop.subscribeToAppearanceChanges([&] { ++told; });

    desktop.setColorScheme(DesktopColorScheme::dark);
    EXPECT_EQ(told, 0);
    main.runUntilIdle();
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(desktop.desktopAppearance().prefersDark());

    desktop.setColorScheme(DesktopColorScheme::dark);
    desktop.setReduceMotion(true);
    main.runUntilIdle();
    EXPECT_EQ(told, 2);
    // The window controller's reduce-motion reading is the same setting.
    ReduceMotionReading& reading = desktop;
    EXPECT_TRUE(reading.reduceMotion());

    subscription.cancel();
    desktop.setCompositing(true);
    main.runUntilIdle();
    EXPECT_EQ(told, 2);
}

}  // namespace
}  // namespace quorvane
