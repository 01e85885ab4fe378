#include <gtest/gtest.h>

#include "app/LaunchAtLoginController.h"
#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "platform/sim/SimLaunchAtLogin.h"

namespace quorvane {
namespace {

struct LaunchAtLoginFixture {
    ManualExecutor main;
    std::shared_ptr<SimLaunchAtLogin> service = std::make_shared<SimLaunchAtLogin>();
    LaunchAtLoginController controller{service};
    int changes = 0;
    Connection counting = controller.subscribe([this] { ++changes; });

    void setEnabled(bool enabled) {
        spawn(main, controller.setEnabled(enabled));
        main.runUntilIdle();
    }
};

TEST(LaunchAtLoginController, ASecondToggleWhileTheFirstRunsIsDropped) {
    LaunchAtLoginFixture f;
    f.service->current = LaunchAtLoginStatus::enabled;
    f.controller.refreshStatus();
    f.service->holdUnregister();

    f.setEnabled(false);
    EXPECT_TRUE(f.controller.isUpdating());
    f.setEnabled(true);
    EXPECT_EQ(f.service->registerCalls, 0);

    f.service->releaseUnregister();
    f.main.runUntilIdle();
    EXPECT_EQ(f.service->unregisterCalls, 1);
    EXPECT_FALSE(f.controller.isUpdating());
    EXPECT_EQ(f.controller.status(), LaunchAtLoginStatus::notRegistered);
}

TEST(LaunchAtLoginController, AFailedChangeLeavesItsDiagnosticTextUntilTheNextChangeStarts) {
    LaunchAtLoginFixture f;
    f.service->registerError = std::make_error_code(std::errc::read_only_file_system);

    f.setEnabled(true);
    EXPECT_EQ(f.controller.errorMessage(), "generic, code " + std::to_string(EROFS));
    EXPECT_FALSE(f.controller.isUpdating());
    EXPECT_EQ(f.controller.status(), LaunchAtLoginStatus::notRegistered);

    f.service->registerError = {};
    f.service->holdUnregister();
    f.setEnabled(false);
    EXPECT_EQ(f.controller.errorMessage(), std::nullopt);
    f.service->releaseUnregister();
    f.main.runUntilIdle();
    EXPECT_EQ(f.controller.errorMessage(), std::nullopt);
}

TEST(LaunchAtLoginController, RefreshingAnUnchangedStatusPublishesNothing) {
    LaunchAtLoginFixture f;
    f.controller.refreshStatus();
    EXPECT_EQ(f.changes, 0);
    f.service->current = LaunchAtLoginStatus::enabled;
    f.controller.refreshStatus();
    EXPECT_EQ(f.changes, 1);
}

}  // namespace
}  // namespace quorvane
