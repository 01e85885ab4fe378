#pragma once

#include <QDialog>
#include <memory>

#include "async/Signal.h"
#include "ui/models/ProjectDeletionModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvane {

// The window-modal sheet that asks where a deleted project's windows go and deletes it. It renders its
// model and forwards input; Escape and Cancel close it only while no deletion runs. The page closes it
// (with `deleteLater`) once the deletion is done.
class ProjectDeletionSheet final : public QDialog {
public:
    ProjectDeletionSheet(std::shared_ptr<ProjectDeletionModel> model, QWidget* parent);

    const std::shared_ptr<ProjectDeletionModel>& model() const { return model_; }
    QPushButton& deleteButton() const { return *delete_; }
    QPushButton& cancelButton() const { return *cancel_; }
    QComboBox& picker() const { return *picker_; }
    QCheckBox& unassignedSwitch() const { return *unassigned_; }
    const QLabel& titleLabel() const { return *title_; }
    const QLabel& errorLabel() const { return *error_; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void refresh();

    std::shared_ptr<ProjectDeletionModel> model_;
    QLabel* title_;
    QCheckBox* unassigned_;
    QLabel* pickerLabel_;
    QComboBox* picker_;
    QLabel* note_;
    QLabel* activeNote_;
    QLabel* error_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QPushButton* delete_;
    Connection connection_;
};

}  // namespace quorvane
