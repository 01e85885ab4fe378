/*
 * Puts the simulated desktop behind the platform contract's environment and runs the contract
 * suites on it in two focus modes. Most calls are passed on to one desktop, which shares a manual
 * executor and a virtual clock with the environment. waitUntil drives both, running queued work
 * and then jumping to the next deadline, so delays take no real time. settle runs queued work only
 * and leaves the clock alone.
 */
#include <gtest/gtest.h>

#include <memory>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "platform/contract/PlatformEnvironment.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimReduceMotion.h"
#include "platform/sim/SimScreenCaptureAccess.h"

namespace quorvane::contract {
namespace {

// The contract's environment on the simulated desktop: the test's thread is the main thread, and time
// moves only when something waits for it.
class SimEnvironment final : public PlatformEnvironment {
public:
    // The identifier and the window title installed here have to match what launchableIdentifier
    // and launchedWindowTitle return, because the contract launches by the one and looks for the
    // other.
    explicit SimEnvironment(SimFocusMode focusMode) : focusMode_(focusMode) {
        desktop_.setFocusMode(focusMode);
        desktop_.install({.application = {.identifier = "com.example.launched", .name = "Launched"},
                          .windows = {{.title = "Launched window"}},
                          .launchDelay = std::chrono::milliseconds(250)});
    }

    AccessibilityClient& accessibility() override { return desktop_.accessibility(); }
    WorkspaceApplicationsProviding& applications() override { return desktop_.applications(); }
    AccessibilityTrustProviding& trust() override { return desktop_.trust(); }
    WindowListReading& windowList() override { return desktop_.windowList(); }
    PointerLocating& pointer() override { return desktop_.pointer(); }
    ReduceMotionReading& reduceMotion() override { return reduceMotion_; }
    ScreenCaptureAccessChecking& screenCapture() override { return screenCapture_; }

    // Windows are added in the order given, which the contract takes as back to front: the last
    // one listed ends up foremost.
    std::int32_t startApplication(const TestApplication& application) override {
        auto builder = desktop_.addApplication(
            {.identifier = "com.example." + application.name, .name = application.name});
        for (const auto& window : application.windows) builder.addWindow(simWindow(window));
        return builder.pid();
    }

    void openWindow(std::int32_t pid, const TestWindow& window) override {
        desktop_.addWindow(pid, simWindow(window));
    }

    // Closes the first window with the title and leaves the loop at once, so of two windows with
    // the same title one goes per call. The failure is recorded only when none matches.
    void closeWindow(std::int32_t pid, const std::string& title) override {
        for (const auto& window : desktop_.windowsOf(pid)) {
            if (desktop_.window(window)->title == title) return desktop_.destroyWindow(window);
        }
        ADD_FAILURE() << "no window " << title;
    }

    void quitApplication(std::int32_t pid) override { desktop_.terminateApplication(pid); }
    void movePointer(Point location) override { desktop_.setPointerLocation(location); }

    std::string launchableIdentifier() override { return "com.example.launched"; }
    std::string launchedWindowTitle() override { return "Launched window"; }

    bool canHideApplications() const override { return true; }
    void hideApplication(std::int32_t pid) override { desktop_.hideApplication(pid); }
    void unhideApplication(std::int32_t pid) override { desktop_.unhideApplication(pid); }

    bool canChangeTrust() const override { return true; }
    void setTrusted(bool trusted) override { desktop_.setTrusted(trusted); }

    bool supportsEnhancedUserInterface() const override { return false; }

    bool marksSelfCausedActivations() const override { return focusMode_ == SimFocusMode::x11; }
    void activateAsUser(std::int32_t pid, const std::string& title) override {
        // The application is activated before its window is focused, so an unknown title fails the
        // test with the activation already made.
        desktop_.activateApplication(pid);
        for (const auto& window : desktop_.windowsOf(pid)) {
            if (desktop_.window(window)->title == title) return desktop_.focusWindow(window);
        }
        ADD_FAILURE() << "no window " << title;
    }
    bool screenCaptureGranted() const override { return false; }

    // Queued work runs before the condition is tested, and the clock moves only if it does not
    // hold yet. With one task due in 250 ms, the first pass finds nothing done and jumps 250 ms
    // ahead, and the second pass runs the task and tests again. Once no deadline is left, nothing
    // more can happen by itself, so the wait gives up instead of looping forever.
    bool waitUntil(const std::function<bool()>& done) override {
        for (;;) {
            main_.runUntilIdle();
            if (done()) return true;
            const auto next = clock_.nextDeadline();
            if (!next) return false;
            clock_.advanceTo(*next);
        }
    }

    void settle() override { main_.runUntilIdle(); }

private:
    static SimWindow simWindow(const TestWindow& window) {
        SimWindow properties{.title = window.title, .frame = window.frame};
        if (window.dialog) properties.subrole = std::string(ax::subrole::dialog);
        if (window.fixedSize) {
            properties.sizeSettable = false;
            // Equal limits pin the size: a 640 by 480 window gets 640 by 480 as both minimum and
            // maximum, so a size write has nowhere else to land.
            properties.minimumSize = properties.maximumSize = window.frame.size;
        }
        return properties;
    }

    SimFocusMode focusMode_;
    // The executor and the clock are declared before the desktop, which is built from them, so
    // they are also destroyed after it.
    ManualExecutor main_;
    VirtualClock clock_;
    SimDesktop desktop_{main_, clock_};
    SimReduceMotion reduceMotion_;
    SimScreenCaptureAccess screenCapture_;
};

// The names become part of the test names through environmentName, so they must differ and use
// only characters that gtest accepts there.
QV_INSTANTIATE_PLATFORM_CONTRACT(
    Sim,
    ::testing::Values(NamedEnvironment{"SimDesktop",
                                       [] {
                                           return std::make_unique<SimEnvironment>(SimFocusMode::application);
                                       }},
                      NamedEnvironment{"SimDesktopX11Focus",
                                       [] { return std::make_unique<SimEnvironment>(SimFocusMode::x11); }}));

}  // namespace
}  // namespace quorvane::contract
