#pragma once

#include <QWidget>
#include <functional>

#include "ui/settings/SettingsObservation.h"

class QLabel;

namespace quorvane {

class AppRuntimeController;
class SettingsButton;
class SettingsCanvasColumnsLayout;
class SettingsDisclosureGroup;

// The diagnostics page: whether window management works, how many windows and projects it holds,
// where start-up recovery stands, the retry of the active project's missing applications, and a slot
// for the workspace inspector. Follows the runtime's controllers live.
class DiagnosticsSettingsPage : public QWidget {
public:
    // `makeInspector` builds the workspace inspector; without it the inspector's place stays empty.
    DiagnosticsSettingsPage(AppRuntimeController& runtime, std::function<void()> retryAll,
                            std::function<QWidget*()> makeInspector = {}, QWidget* parent = nullptr);

    void refresh();
    SettingsButton* retryButton() const { return retry_; }
    QLabel* unmatchedLabel() const { return unmatched_; }
    QLabel* retryReportLabel() const { return retryReport_; }
    QLabel* readinessLabel() const { return readiness_; }
    SettingsCanvasColumnsLayout* topRow() const { return topRow_; }
    SettingsDisclosureGroup* inspector() const { return inspector_; }

private:
    AppRuntimeController& runtime_;
    QLabel* readiness_;
    QLabel* managedWindows_;
    QLabel* projects_;
    QLabel* recoveryState_;
    QLabel* loadMessage_;
    QLabel* unmatched_;
    SettingsButton* retry_;
    QLabel* retryReport_;
    SettingsCanvasColumnsLayout* topRow_;
    SettingsDisclosureGroup* inspector_;
    SettingsObservation observation_;
};

}  // namespace quorvane
