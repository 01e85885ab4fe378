#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "X11TestSupport.h"
#include "platform/contract/PlatformEnvironment.h"
#include "platform/linux/SystemDesktopAppearance.h"

namespace quorvane::contract {
namespace {

using x11test::ClientWindow;
using x11test::X11TestDesktop;

// The contract's environment on a private X server under openbox: applications are test clients, each
// window's outer frame placed where the contract asks.
class X11Environment final : public PlatformEnvironment {
public:
    X11Environment() {
        if (!desktop_.ready()) throw std::runtime_error("no X session");
    }

    AccessibilityClient& accessibility() override { return desktop_.desktop().accessibility(); }
    WorkspaceApplicationsProviding& applications() override { return desktop_.desktop().applications(); }
    AccessibilityTrustProviding& trust() override { return desktop_.desktop().trust(); }
    WindowListReading& windowList() override { return desktop_.desktop().windowList(); }
    PointerLocating& pointer() override { return desktop_.desktop().pointer(); }
    ReduceMotionReading& reduceMotion() override { return reduceMotion_; }
    ScreenCaptureAccessChecking& screenCapture() override { return desktop_.desktop().screenCapture(); }

    std::int32_t startApplication(const TestApplication& application) override {
        const std::int32_t pid = desktop_.startClient(application.name);
        for (const auto& window : application.windows) openWindow(pid, window);
        const auto last = application.windows.empty() ? std::string() : application.windows.back().title;
        // Listed, and the last window, opened in front, has the focus.
        EXPECT_TRUE(desktop_.waitUntil([&] {
            if (desktop_.windowsOf(pid).size() != application.windows.size()) return false;
            if (last.empty()) return true;
            const auto focused = accessibility().copyAttribute(AccessibilityElement::application(pid),
                                                               ax::attribute::focusedWindow);
            return focused.get<AccessibilityElement>() != nullptr &&
                   *focused.get<AccessibilityElement>() == desktop_.windowTitled(pid, last);
        })) << "the windows of "
            << application.name << " did not show up";
        desktop_.settle();
        return pid;
    }

    void openWindow(std::int32_t pid, const TestWindow& window) override {
        std::vector<std::string> flags;
        if (window.dialog) flags.emplace_back("dialog");
        if (window.fixedSize) flags.emplace_back("fixed");
        desktop_.open(pid, ClientWindow{window.title, window.frame, flags});
    }

    void closeWindow(std::int32_t pid, const std::string& title) override {
        EXPECT_TRUE(desktop_.command(pid, "close\t" + title)) << "no window " << title;
    }

    void quitApplication(std::int32_t pid) override { desktop_.quit(pid); }
    void movePointer(Point location) override { desktop_.warpPointer(location); }

    std::string launchableIdentifier() override { return "com.example.Launched"; }
    std::string launchedWindowTitle() override { return "Launched window"; }

    bool canHideApplications() const override { return false; }
    void hideApplication(std::int32_t) override {}
    void unhideApplication(std::int32_t) override {}

    bool canChangeTrust() const override { return true; }
    void setTrusted(bool trusted) override {
        EXPECT_TRUE(trusted ? desktop_.session().startWindowManager()
                            : desktop_.session().stopWindowManager());
    }

    bool supportsEnhancedUserInterface() const override { return false; }

    bool marksSelfCausedActivations() const override { return true; }
    // A pager's activation request, as a click in a task bar sends it.
    void activateAsUser(std::int32_t pid, const std::string& title) override {
        const auto window = desktop_.windowTitled(pid, title);
        ASSERT_TRUE(window.has_value()) << "no window " << title;
        const auto number = accessibility().windowNumber(*window);
        ASSERT_EQ(number.error, AXError::success);
        EXPECT_TRUE(desktop_.run("xdotool", {"windowactivate", std::to_string(number.windowNumber)}));
    }
    bool screenCaptureGranted() const override { return false; }

    bool waitUntil(const std::function<bool()>& done) override { return desktop_.waitUntil(done); }
    void settle() override { desktop_.settle(); }

private:
    X11TestDesktop desktop_;
    SystemDesktopAppearance reduceMotion_;
};

QV_INSTANTIATE_PLATFORM_CONTRACT(X11, ::testing::Values(NamedEnvironment{
                                          "Openbox", [] { return std::make_unique<X11Environment>(); }}));

}  // namespace
}  // namespace quorvane::contract
