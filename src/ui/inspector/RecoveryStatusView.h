#pragma once

#include <memory>

#include "ui/inspector/InspectorStyle.h"
#include "ui/models/RecoveryStatusCardContent.h"
#include "ui/settings/SettingsObservation.h"

class QLabel;
class QProgressBar;
class QVBoxLayout;

namespace quorvane {

class MainExecutor;
class RecoveryStatusActions;
class SettingsButton;

// The card of start-up recovery in the workspace inspector: its state, how the workspace was loaded and
// saved, six counts and a row per saved record that needs attention, with the actions that resolve it.
// Redrawn from the models whenever one of them changes; its own state (the last action error, a running
// action) lives as long as the card.
class RecoveryStatusView : public InspectorCard {
public:
    struct Models {
        ProjectStore& store;
        WorkspaceRecoveryCoordinator& recovery;
        ApplicationRecoveryController& applications;
        WorkspaceController& workspace;
        MainExecutor& main;
    };

    // Without `formatDate` dates follow the user's locale and time zone.
    RecoveryStatusView(Models models, bool runtimeIsReady, QWidget* parent = nullptr,
                       RecoveryDateFormatter formatDate = nullptr);
    ~RecoveryStatusView() override;

    void setRuntimeIsReady(bool ready);
    void refresh();

    const RecoveryStatusCardContent& content() const { return content_; }
    SettingsButton* retrySaveButton() const { return retrySave_; }
    SettingsButton* retryActiveProjectButton() const { return retryActiveProject_; }
    QLabel* retryReportLabel() const { return retryReport_; }
    // The buttons of the record rows, in row order.
    QList<SettingsButton*> retryButtons() const;
    QList<SettingsButton*> clearButtons() const;

private:
    void rebuildSections();

    Models models_;
    RecoveryDateFormatter formatDate_;
    bool runtimeIsReady_;
    std::shared_ptr<RecoveryStatusActions> actions_;
    RecoveryStatusCardContent content_;
    bool hasContent_ = false;

    QProgressBar* progress_;
    QLabel* stateLabel_;
    QLabel* loadMessage_;
    QLabel* saveSymbol_;
    QLabel* saveState_;
    QLabel* lastSave_;
    SettingsButton* retrySave_;
    QLabel* saveFailure_;
    QLabel* stateText_;
    QList<QLabel*> countValues_;
    SettingsButton* retryActiveProject_;
    QLabel* retryReport_;
    QVBoxLayout* sectionsColumn_;
    QWidget* sections_ = nullptr;
    QLabel* actionError_;
    SettingsObservation observation_;
};

}  // namespace quorvane
