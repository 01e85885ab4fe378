#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "async/Signal.h"
#include "platform/KeyboardLayoutReading.h"
#include "ui/models/ProjectSettingsModel.h"
#include "ui/models/SettingsRootModel.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quorvane {

class AppRuntimeController;
class ProjectDeletionSheet;
class ShortcutRecorderField;

// The projects page of the settings window: the project strip with "New project", the editor of the
// selected project (name, symbol, colour, shortcut, order, deletion) and the status row. It renders its
// model and forwards input; the deletion sheet opens while the model holds a deletion request.
class ProjectSettingsPage final : public QWidget {
public:
    // `reports` (none: not in the settings window) hears whether the page holds an operation;
    // `ownedWorkspace`, when given, is the model's workspace and lives as long as the page.
    ProjectSettingsPage(std::shared_ptr<ProjectSettingsModel> model, KeyboardLayoutReading& layout,
                        QWidget* parent = nullptr, SettingsPageReporting* reports = nullptr,
                        std::unique_ptr<ProjectEditingWorkspace> ownedWorkspace = nullptr);
    ~ProjectSettingsPage() override;

    const std::shared_ptr<ProjectSettingsModel>& model() const { return model_; }
    // Keeps a collaborator of the model alive as long as the page.
    void keepAlive(std::shared_ptr<void> object) { keptAlive_ = std::move(object); }

    // For tests and accessibility: the controls by what they show.
    const std::vector<QToolButton*>& chips() const { return chips_; }
    QToolButton& newProjectButton() const { return *newProject_; }
    QLineEdit& nameField() const { return *name_; }
    QPushButton& retryButton() const { return *retry_; }
    QPushButton& moveEarlierButton() const { return *moveEarlier_; }
    QPushButton& moveLaterButton() const { return *moveLater_; }
    QPushButton& deleteButton() const { return *delete_; }
    ShortcutRecorderField& recorder() const { return *recorder_; }
    const QLabel& statusLabel() const { return *status_; }
    const QLabel& validationLabel() const { return *validation_; }
    const QLabel& warningLabel() const { return *warning_; }
    const QLabel& placeholderLabel() const { return *placeholder_; }
    ProjectDeletionSheet* deletionSheet() const;
    const std::vector<QToolButton*>& symbolButtons() const { return symbols_; }
    const std::vector<QToolButton*>& colorButtons() const { return colors_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildEditor();
    void rebuildChips();
    // The drawn symbols of the palette and the chips, in the page's colours.
    void refreshSymbols();
    void refresh();
    void syncSheet();
    void edit(const std::function<void(VirtualProject&)>& change);

    std::unique_ptr<ProjectEditingWorkspace> ownedWorkspace_;
    std::shared_ptr<void> keptAlive_;
    std::shared_ptr<ProjectSettingsModel> model_;
    KeyboardLayoutReading& layout_;
    SettingsPageReporting* reports_;
    int reportsPage_ = 0;
    QWidget* content_ = nullptr;
    QBoxLayout* strip_ = nullptr;
    std::vector<QToolButton*> chips_;
    std::vector<VirtualProject> chipProjects_;
    QToolButton* newProject_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QWidget* editor_ = nullptr;
    QWidget* symbolTile_ = nullptr;
    QLineEdit* name_ = nullptr;
    std::vector<QToolButton*> symbols_;
    std::vector<QToolButton*> colors_;
    ShortcutRecorderField* recorder_ = nullptr;
    QLabel* warning_ = nullptr;
    QPushButton* moveEarlier_ = nullptr;
    QPushButton* moveLater_ = nullptr;
    QPushButton* delete_ = nullptr;
    QLabel* validation_ = nullptr;
    QWidget* statusRow_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* retry_ = nullptr;
    QPointer<ProjectDeletionSheet> sheet_;
    Connection connection_;
};

// The projects page of the application's settings window, over its store, workspace controller and
// autosave.
QWidget* makeProjectSettingsPage(AppRuntimeController& runtime, MainExecutor& mainExecutor,
                                 KeyboardLayoutReading& layout, UuidGenerating& uuids,
                                 SettingsPageReporting& reports);

}  // namespace quorvane
