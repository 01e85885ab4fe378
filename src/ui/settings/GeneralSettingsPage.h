/*
 * Declares a settings page widget that holds references to the context and root model it is given,
 * hands out its controls through const getters and shows later changes when refresh() is called.
 */
#pragma once

#include <QWidget>

#include "ui/settings/SettingsObservation.h"

class QLabel;

namespace quorvane {

class SettingsButton;
class SettingsRootModel;
class SettingsSlidingSwitcher;
class SettingsToggleRow;
struct SettingsWindowContext;

// The general page: appearance, onboarding, start-up and window management, then the card of the
// animation, display, permission and update sections.
class GeneralSettingsPage : public QWidget {
public:
    GeneralSettingsPage(SettingsWindowContext& context, SettingsRootModel& root, QWidget* parent = nullptr);

    void refresh();
    SettingsSlidingSwitcher* themePicker() const { return theme_; }
    SettingsSlidingSwitcher* dockSwitcher() const { return dock_; }
    SettingsButton* rerunOnboarding() const { return rerun_; }
    QLabel* onboardingBlocker() const { return blocker_; }
    SettingsToggleRow* launchAtLogin() const { return launchAtLogin_; }
    QLabel* launchAtLoginError() const { return launchAtLoginError_; }
    SettingsToggleRow* notchboard() const { return notchboard_; }
    SettingsToggleRow* pause() const { return pause_; }

private:
    QWidget* makeSectionsCard();
    QWidget* makePermissionsSection();

    // Both are references, not owned, so the context and the root model must outlive the page.
    SettingsWindowContext& context_;
    SettingsRootModel& root_;
    SettingsSlidingSwitcher* theme_;
    SettingsSlidingSwitcher* dock_;
    SettingsButton* rerun_;
    QLabel* blocker_;
    SettingsToggleRow* launchAtLogin_;
    QLabel* launchAtLoginError_;
    SettingsToggleRow* notchboard_;
    SettingsToggleRow* pause_;
    // Starts null, unlike the pointers above, which have no initialiser and must be set by the
    // constructor before a getter is called.
    QLabel* updateAvailable_ = nullptr;
    // As the last member it is destroyed first, before the QWidget base deletes the child widgets.
    SettingsObservation observation_;
};

}  // namespace quorvane
