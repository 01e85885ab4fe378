#pragma once

#include <optional>
#include <string_view>

namespace quorvane {

class UserDefaultsStoring;

// Whether the application shows only its tray icon or also a taskbar entry for its windows.
enum class DockVisibilityPreference { menuBarOnly, menuBarAndDock };

// "menuBarOnly", "menuBarAndDock".
std::string_view rawValue(DockVisibilityPreference preference);
std::optional<DockVisibilityPreference> dockVisibilityFromRawValue(std::string_view raw);

// The runtime's three stored preferences.
class AppPreferencesStoring {
public:
    virtual ~AppPreferencesStoring() = default;

    virtual bool automationIsPaused() const = 0;
    virtual void setAutomationIsPaused(bool paused) = 0;
    virtual bool notchboardEnabled() const = 0;
    virtual void setNotchboardEnabled(bool enabled) = 0;
    virtual DockVisibilityPreference dockVisibility() const = 0;
    virtual void setDockVisibility(DockVisibilityPreference preference) = 0;
};

// The preferences in the user defaults: "automationIsPaused" (Boolean reading, false when absent),
// "notchboardEnabled" (true unless a stored Boolean says false) and "dockVisibility" (a string; only
// "menuBarAndDock" means the taskbar too).
class AppPreferencesStore final : public AppPreferencesStoring {
public:
    explicit AppPreferencesStore(UserDefaultsStoring& defaults) : defaults_(defaults) {}

    bool automationIsPaused() const override;
    void setAutomationIsPaused(bool paused) override;
    bool notchboardEnabled() const override;
    void setNotchboardEnabled(bool enabled) override;
    DockVisibilityPreference dockVisibility() const override;
    void setDockVisibility(DockVisibilityPreference preference) override;

private:
    UserDefaultsStoring& defaults_;
};

}  // namespace quorvane
