#pragma once

#include "async/Observable.h"
#include "ui/inspector/InspectorStyle.h"

class QLabel;

namespace quorvane {

class AccessibilityPermissionController;
class SettingsButton;

// Whether the window manager's trust is there, with "Check again". Follows the status by itself.
class AccessibilityCard : public InspectorCard {
public:
    // `trayHostPresent` none: a tray is taken to be there.
    AccessibilityCard(AccessibilityPermissionController& permission, const Observable<bool>* trayHostPresent,
                      QWidget* parent = nullptr);
    void refresh();

    QLabel* symbol() const { return symbol_; }
    QLabel* title() const { return title_; }
    QLabel* detail() const { return detail_; }
    // What the window manager lacks and whether a tray is missing; hidden when nothing is.
    QLabel* notes() const { return notes_; }
    SettingsButton* checkAgain() const { return checkAgain_; }

private:
    AccessibilityPermissionController& permission_;
    QLabel* symbol_;
    QLabel* title_;
    QLabel* detail_;
    QLabel* notes_;
    const Observable<bool>* trayHostPresent_;
    SettingsButton* checkAgain_;
};

}  // namespace quorvane
