#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/AccessibilityClient.h"
#include "platform/AccessibilityNames.h"
#include "platform/AccessibilityTrustProviding.h"
#include "platform/PointerLocating.h"
#include "platform/ReduceMotionReading.h"
#include "platform/ScreenCaptureAccessChecking.h"
#include "platform/WindowListReading.h"
#include "platform/WorkspaceApplicationsProviding.h"

// The contract every platform backend keeps, written once against the interfaces. A backend runs it by
// providing an environment and instantiating the suites with QV_INSTANTIATE_PLATFORM_CONTRACT.
namespace quorvane::contract {

struct TestWindow {
    std::string title{};
    Rect frame{100, 100, 640, 480};
    bool dialog = false;     // a dialog instead of a standard window
    bool fixedSize = false;  // the window cannot be resized
};

struct TestApplication {
    std::string name{};
    std::vector<TestWindow> windows{};
};

// A desktop the contract can drive where a real server can too.
class PlatformEnvironment {
public:
    virtual ~PlatformEnvironment() = default;

    virtual AccessibilityClient& accessibility() = 0;
    virtual WorkspaceApplicationsProviding& applications() = 0;
    virtual AccessibilityTrustProviding& trust() = 0;
    virtual WindowListReading& windowList() = 0;
    virtual PointerLocating& pointer() = 0;
    virtual ReduceMotionReading& reduceMotion() = 0;
    virtual ScreenCaptureAccessChecking& screenCapture() = 0;

    // Starts an application showing the windows (each in front of the previous ones); returns its pid
    // once the windows are listed.
    virtual std::int32_t startApplication(const TestApplication& application) = 0;
    // The application opens or closes a window of its own, or quits.
    virtual void openWindow(std::int32_t pid, const TestWindow& window) = 0;
    virtual void closeWindow(std::int32_t pid, const std::string& title) = 0;
    virtual void quitApplication(std::int32_t pid) = 0;
    virtual void movePointer(Point location) = 0;

    // An identifier that launching starts, and the title of the window that application opens.
    virtual std::string launchableIdentifier() = 0;
    virtual std::string launchedWindowTitle() = 0;

    virtual bool canHideApplications() const = 0;
    virtual void hideApplication(std::int32_t pid) = 0;
    virtual void unhideApplication(std::int32_t pid) = 0;

    virtual bool canChangeTrust() const = 0;
    virtual void setTrusted(bool trusted) = 0;

    virtual bool supportsEnhancedUserInterface() const = 0;

    // Whether activations that answer the system's own requests are marked self-caused (where the window
    // manager moves the activation on restores and minimises, as X11's do).
    virtual bool marksSelfCausedActivations() const = 0;
    // The user activates the application's window with this title, as a click on it would.
    virtual void activateAsUser(std::int32_t pid, const std::string& title) = 0;

    // What a fresh environment's capture check answers: the X rig runs no compositing manager.
    virtual bool screenCaptureGranted() const = 0;

    // Runs the main thread's pending work (notifications, events, timers) until `done` holds; false when
    // the environment gives up first.
    virtual bool waitUntil(const std::function<bool()>& done) = 0;
    // Runs whatever is pending on the main thread now, so that nothing already announced is left over.
    virtual void settle() = 0;
};

using EnvironmentFactory = std::function<std::unique_ptr<PlatformEnvironment>()>;

struct NamedEnvironment {
    std::string name{};
    EnvironmentFactory make;
};

inline void PrintTo(const NamedEnvironment& environment, std::ostream* out) {
    *out << environment.name;
}

inline std::string environmentName(const ::testing::TestParamInfo<NamedEnvironment>& info) {
    return info.param.name;
}

class PlatformContractTest : public ::testing::TestWithParam<NamedEnvironment> {
protected:
    void SetUp() override { env_ = GetParam().make(); }
    void TearDown() override { env_.reset(); }

    PlatformEnvironment& env() { return *env_; }
    AccessibilityClient& ax() { return env_->accessibility(); }

    // The application's window with this title, by enumeration as the system finds windows.
    AccessibilityElement windowTitled(std::int32_t pid, const std::string& title) {
        const AttributeRead windows =
            ax().copyAttribute(AccessibilityElement::application(pid), ax::attribute::windows);
        if (const auto* list = windows.get<AccessibilityElementList>()) {
            for (const auto& window : *list) {
                const AttributeRead read = ax().copyAttribute(window, ax::attribute::title);
                if (const auto* text = read.get<std::string>(); text != nullptr && *text == title) {
                    return window;
                }
            }
        }
        ADD_FAILURE() << "no window titled " << title << " in process " << pid;
        return {};
    }

    AccessibilityElementList windowsOf(std::int32_t pid) {
        const AttributeRead windows =
            ax().copyAttribute(AccessibilityElement::application(pid), ax::attribute::windows);
        const auto* list = windows.get<AccessibilityElementList>();
        return list != nullptr ? *list : AccessibilityElementList{};
    }

    template <class T>
    std::optional<T> read(const AccessibilityElement& element, std::string_view attribute) {
        const AttributeRead result = ax().copyAttribute(element, attribute);
        if (const auto* value = result.get<T>()) return *value;
        return std::nullopt;
    }

private:
    std::unique_ptr<PlatformEnvironment> env_;
};

class AccessibilityContract : public PlatformContractTest {};
class ObserverContract : public PlatformContractTest {};
class ApplicationsContract : public PlatformContractTest {};
class SettingsContract : public PlatformContractTest {};

}  // namespace quorvane::contract

// Runs every contract suite against the environments a backend provides (a `::testing::Values(...)` of
// NamedEnvironment).
#define QV_INSTANTIATE_PLATFORM_CONTRACT(prefix, environments)                                               \
    INSTANTIATE_TEST_SUITE_P(prefix, AccessibilityContract, environments,                                    \
                             ::quorvane::contract::environmentName);                                         \
    INSTANTIATE_TEST_SUITE_P(prefix, ObserverContract, environments, ::quorvane::contract::environmentName); \
    INSTANTIATE_TEST_SUITE_P(prefix, ApplicationsContract, environments,                                     \
                             ::quorvane::contract::environmentName);                                         \
    INSTANTIATE_TEST_SUITE_P(prefix, SettingsContract, environments, ::quorvane::contract::environmentName)
