#pragma once

#include <functional>
#include <string_view>

class QWidget;

namespace quorvane {

class AppRuntimeController;
class AppearancePreferenceSetting;
class DesktopAppearanceReading;
class OnboardingRestarting;
class SettingsRouter;
struct SettingsPageReporting;
struct FeedbackDraft;

// Pages and sections that other parts of the application provide. An absent slot shows an empty area.
struct SettingsPageSlots {
    // Each page reports its draft, its running operation and live layout saving through `reports`.
    std::function<QWidget*(SettingsPageReporting& reports)> projects;
    std::function<QWidget*(SettingsPageReporting& reports)> layouts;
    std::function<QWidget*(SettingsPageReporting& reports)> rules;
    // The general page's "Displays & saved setups" section reports like a page.
    std::function<QWidget*(SettingsPageReporting& reports)> displayArrangement;
    std::function<QWidget*()> windowAnimations;
    // The workspace inspector in the diagnostics page.
    std::function<QWidget*()> inspector;
    // The feedback form, editing the window's draft.
    std::function<QWidget*(FeedbackDraft& draft)> feedbackForm;
};

// Everything the settings window takes from the application.
struct SettingsWindowContext {
    AppRuntimeController& runtime;
    SettingsRouter& router;
    AppearancePreferenceSetting& appearance;
    DesktopAppearanceReading* desktopAppearance = nullptr;
    OnboardingRestarting& onboarding;
    // Opens an application window by its identifier ("onboarding").
    std::function<void(std::string_view)> openWindow;
    // Relaunches the active project's missing applications.
    std::function<void()> retryAll;
    std::function<void()> quitApplication;
    SettingsPageSlots slots;
};

}  // namespace quorvane
