#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "persistence/WorkspaceMutationController.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"
#include "x11/X11TestProjects.h"

// The real quorvane executable under openbox, and a terminal whose shell puts a new title on its window, as
// shells do at every prompt and browsers at every page: the window's record in the workspace file takes
// the new title.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

class X11WindowTitleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
        platform_.saveWorkspace(desktop_, dataFolder(), [](testing::WorkspaceRig& rig) {
            rig.store.setAutomaticRoutingEnabled(true);
        });
    }
    void TearDown() override {
        if (!app_) return;
        app_->drain();
        if (HasFailure())
            for (const std::string& line : app_->lines()) std::cerr << line << '\n';
        EXPECT_EQ(::kill(app_->pid(), SIGTERM), 0);
        EXPECT_EQ(app_->exitStatus(20s), 0);
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
    std::unique_ptr<Quorvane> app_;
};

TEST_F(X11WindowTitleTest, ATerminalsNewTitleReachesItsSavedRecord) {
    app_ = std::make_unique<Quorvane>(
        freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    ASSERT_TRUE(app_->awaitOutput());
    ASSERT_TRUE(app_->awaitLineContaining("Window observation started for ", 0, 60s));

    // The shell waits for the test's word, then sets its terminal's title by the escape sequence.
    const std::filesystem::path trigger = temporary_.path() / "retitle";
    const std::string shell =
        "while [ ! -e \"$0\" ]; do sleep 0.1; done; printf '\\033]0;%s\\007' 'make: page title'; exec sleep "
        "600";
    const std::int32_t pid =
        desktop_.startProgram("xterm", {"-T", "me@host: ~", "-e", "sh", "-c", shell, trigger.string()});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(
        desktop_.waitUntil([&] { return savedMemberships(dataFolder(), "me@host: ~").size() == 1; }, 30s))
        << "the terminal was never saved";

    std::ofstream(trigger).put('\n');
    ASSERT_TRUE(
        desktop_.waitUntil([&] { return desktop_.windowTitled(pid, "make: page title").has_value(); }, 20s))
        << "the terminal did not take its new title";
    // Title changes are saved together, once the gathering delay has passed.
    const auto bound =
        std::chrono::duration_cast<std::chrono::milliseconds>(WorkspaceMutationController::titleSaveDelay) +
        10s;
    EXPECT_TRUE(desktop_.waitUntil(
        [&] { return savedMemberships(dataFolder(), "make: page title").size() == 1; }, bound))
        << "the record kept its old title";
    EXPECT_TRUE(savedMemberships(dataFolder(), "me@host: ~").empty());
}

}  // namespace
}  // namespace quorvane::x11test
