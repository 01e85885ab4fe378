#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "async/Signal.h"
#include "platform/Uuid.h"
#include "ui/models/SettingsApplicationPickerModel.h"
#include "ui/models/WorkspaceSettingsModel.h"

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace quorvane {

class ApplicationRuleEditor;
class ProjectLayoutEditor;
class SettingsButton;
class SettingsRulesCanvas;
class SettingsSwitch;
class SettingsToggleRow;

// The rules and layouts page: title, readiness line, the rules part (automatic assignment, the rule list
// and its editor beside the rules illustration), the layouts part (project picker, "Arrange windows now",
// one layout editor per project) and the result lines. Renders its model and forwards input.
class WorkspaceSettingsPage final : public QWidget {
public:
    // Without `chooseFile` the platform's file dialog asks for a desktop file.
    WorkspaceSettingsPage(std::shared_ptr<WorkspaceSettingsModel> model, DesktopFileChoosing chooseFile,
                          QWidget* parent = nullptr);
    ~WorkspaceSettingsPage() override;

    WorkspaceSettingsModel& model() const { return *model_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* statusLabel() const { return status_; }
    QWidget* rulesPart() const { return rulesPart_; }
    QWidget* divider() const { return divider_; }
    QWidget* layoutsPart() const { return layoutsPart_; }
    SettingsToggleRow* automaticAssignment() const { return automatic_; }
    SettingsButton* applyRulesButton() const { return applyRules_; }
    SettingsButton* addRuleButton() const { return addRule_; }
    // Each rule row's switch, Edit and Remove, in list order.
    struct RuleRowControls {
        Uuid id;
        QWidget* row;
        SettingsSwitch* toggle;
        SettingsButton* edit;
        SettingsButton* remove;
    };
    const std::vector<RuleRowControls>& ruleRows() const { return rows_; }
    ApplicationRuleEditor* ruleEditor() const { return editor_; }
    QComboBox* projectPicker() const { return projectPicker_; }
    SettingsButton* arrangeButton() const { return arrange_; }
    ProjectLayoutEditor* layoutEditor(const ProjectID& project) const;
    QLabel* liveErrorLabel() const { return liveError_; }
    QLabel* actionLabel() const { return action_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeRulesPart();
    QWidget* makeLayoutsPart();
    void refresh();
    void refreshRules();
    void refreshLayouts();

    std::shared_ptr<WorkspaceSettingsModel> model_;
    DesktopFileChoosing chooseFile_;
    QLabel* title_;
    QLabel* status_;
    QWidget* rulesPart_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* layoutsPart_ = nullptr;
    SettingsRulesCanvas* rulesCanvas_ = nullptr;
    QWidget* rulesControls_ = nullptr;
    SettingsToggleRow* automatic_ = nullptr;
    QLabel* rulesDetail_ = nullptr;
    SettingsButton* applyRules_ = nullptr;
    SettingsButton* addRule_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
    std::vector<RuleRowControls> rows_;
    std::vector<ApplicationRuleRow> shownRows_;
    ApplicationRuleEditor* editor_ = nullptr;
    std::optional<Uuid> editorRule_;
    QWidget* layoutHeader_ = nullptr;
    QComboBox* projectPicker_ = nullptr;
    std::vector<VirtualProject> shownProjects_;
    SettingsButton* arrange_ = nullptr;
    QVBoxLayout* editorsColumn_ = nullptr;
    std::map<ProjectID, ProjectLayoutEditor*> editors_;
    QLabel* liveError_;
    QLabel* action_;
    Connection connection_;
};

// The page for the settings window's rules or layouts slot.
QWidget* makeWorkspaceSettingsPage(WorkspaceSettingsModel::Collaborators collaborators,
                                   WorkspaceSettingsModel::SectionKind section,
                                   SettingsPageReporting& reports);

// Asks for a desktop file with the platform's file dialog, opened in the folders' start with their places
// in its sidebar; none when cancelled.
std::optional<std::filesystem::path> chooseDesktopFile(QWidget* parent, const ApplicationFolders& folders);

}  // namespace quorvane
