#pragma once

#include "ui/inspector/InspectorStyle.h"

class QLabel;

namespace quorvane {

class AccessibilityPermissionController;
class SettingsButton;

// Whether the window manager's trust is there, with "Check again". Follows the status by itself.
class AccessibilityCard : public InspectorCard {
public:
    AccessibilityCard(AccessibilityPermissionController& permission, QWidget* parent = nullptr);
    void refresh();

    QLabel* symbol() const { return symbol_; }
    QLabel* title() const { return title_; }
    QLabel* detail() const { return detail_; }
    SettingsButton* checkAgain() const { return checkAgain_; }

private:
    AccessibilityPermissionController& permission_;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* detail_;
    SettingsButton* checkAgain_;
};

}  // namespace quorvane
