#pragma once

#include <QString>
#include <vector>

#include "ui/inspector/InspectorStyle.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quorvane {

class SettingsButton;
class WorkspaceInspectorModel;

// One switch button per project, the shortcut registration status and its diagnostics, the page's last
// command error and the newest project switch.
class ProjectSwitchingCard : public InspectorCard {
public:
    ProjectSwitchingCard(WorkspaceInspectorModel& model, QWidget* parent = nullptr);
    void refresh();

    const std::vector<SettingsButton*>& switchButtons() const { return buttons_; }
    QWidget* progress() const { return progress_; }
    QLabel* shortcutStatus() const { return shortcutStatus_; }
    const std::vector<QLabel*>& diagnosticRows() const { return diagnosticRows_; }
    QLabel* commandError() const { return commandError_; }
    QLabel* lastSwitch() const { return lastSwitch_; }

private:
    WorkspaceInspectorModel& model_;
    QHBoxLayout* buttonRow_;
    QWidget* progress_;
    std::vector<SettingsButton*> buttons_;
    // What the buttons were built from.
    std::vector<QString> shownLabels_;
    QLabel* shortcutStatus_;
    QVBoxLayout* diagnostics_;
    std::vector<QLabel*> diagnosticRows_;
    QLabel* commandError_;
    QLabel* lastSwitch_;
};

}  // namespace quorvane
