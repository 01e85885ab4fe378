#pragma once

#include <QFrame>
#include <functional>
#include <string>
#include <vector>

#include "model/VirtualProject.h"
#include "ui/models/ApplicationRuleEditorModel.h"
#include "ui/models/SettingsApplicationPickerModel.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace quorvane {

class InstalledApplicationsReading;
class SettingsApplicationPicker;
class SettingsButton;

// The inline form of one routing rule over the page's editor model: application, project, enabled, the
// message that blocks saving, Save and Cancel.
class ApplicationRuleEditor final : public QFrame {
public:
    struct Actions {
        std::function<void()> onSave;
        std::function<void()> onCancel;
    };

    ApplicationRuleEditor(ApplicationRuleEditorModel& model, const std::vector<VirtualProject>& projects,
                          std::vector<std::string> applications, InstalledApplicationsReading& installed,
                          DesktopFileChoosing chooseFile, Actions actions, QWidget* parent = nullptr);

    SettingsApplicationPicker* picker() const { return picker_; }
    QComboBox* projectPicker() const { return project_; }
    QCheckBox* enabledToggle() const { return enabled_; }
    QLabel* validationLabel() const { return validation_; }
    SettingsButton* saveButton() const { return save_; }
    SettingsButton* cancelButton() const { return cancel_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ApplicationRuleEditorModel& model_;
    SettingsApplicationPicker* picker_;
    QComboBox* project_;
    QCheckBox* enabled_;
    QLabel* validation_;
    SettingsButton* save_;
    SettingsButton* cancel_;
};

}  // namespace quorvane
