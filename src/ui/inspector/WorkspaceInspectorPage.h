/*
 * Declares a scroll area that presents the runtime's state and hands out its parts through
 * accessors. The page holds the model and its own copy of the slots, while the section widgets are
 * raw pointers owned through Qt's parent chain. The constructor sets the widget members before its
 * first `refresh()`, which can then be repeated because it reads the state again each time.
 */
#pragma once

#include <QScrollArea>
#include <memory>

#include "ui/inspector/WorkspaceInspectorSlots.h"
#include "ui/settings/SettingsObservation.h"

class QLabel;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace quorvane {

class AccessibilityCard;
class AppRuntimeController;
class EmptyWindowListView;
class ProjectLayoutApplying;
class ProjectSwitchingCard;
struct AppPlatform;
class SettingsDisclosureGroup;
class WindowScanPanel;
class WindowTableView;
class WorkspaceInspectorModel;

// The workspace inspector: one scrolling page with the accessibility card, project switching, layout
// diagnostics, recovery status, the window scan, the window table and the logs. Reads the runtime's
// controllers live and changes the workspace only through their operations.
class WorkspaceInspectorPage : public QScrollArea {
public:
    // The content's least width in points; a narrower viewport scrolls sideways instead of
    // squeezing the sections.
    static constexpr int minimumWidth = 1080;

    WorkspaceInspectorPage(AppRuntimeController& runtime, AppPlatform& platform,
                           WorkspaceInspectorSlots slots, QWidget* parent = nullptr);
    ~WorkspaceInspectorPage() override;

    void refresh();

    WorkspaceInspectorModel& model() const { return *model_; }
    AccessibilityCard* accessibilityCard() const { return accessibility_; }
    ProjectSwitchingCard* switchingCard() const { return switching_; }
    QWidget* layoutDiagnosticsSection() const { return layoutDiagnostics_; }
    QWidget* recoveryStatusSection() const { return recoveryStatus_; }
    WindowScanPanel* scanPanel() const { return scan_; }
    QLabel* discoveryError() const { return discoveryError_; }
    QLabel* observationError() const { return observationError_; }
    QLabel* observationLine() const { return observationLine_; }
    WindowTableView* table() const { return table_; }
    EmptyWindowListView* emptyList() const { return empty_; }
    SettingsDisclosureGroup* switchLogGroup() const { return switchLog_; }
    SettingsDisclosureGroup* diagnosticsGroup() const { return diagnostics_; }
    QLabel* diagnosticsTitle() const { return diagnosticsTitle_; }
    SettingsDisclosureGroup* controlLogGroup() const { return controlLog_; }
    SettingsDisclosureGroup* observationLogGroup() const { return observationLog_; }

private:
    // Stores the new title label in `title` and appends the group to `column`; `body` makes the
    // group's content.
    SettingsDisclosureGroup* addGroup(QVBoxLayout* column, QLabel*& title, std::function<QWidget*()> body);
    void refreshLayoutDiagnostics();
    QWidget* makeDiscoveryIssues() const;
    void showDiscoveryIssues(QPlainTextEdit& list) const;

    // Shared because row commands keep a weak pointer to it, obtained with `shared_from_this()`.
    std::shared_ptr<WorkspaceInspectorModel> model_;
    // The table refers to this object and the log closures read it on opening, so it stays in
    // place after construction.
    WorkspaceInspectorSlots slots_;
    AccessibilityCard* accessibility_;
    ProjectSwitchingCard* switching_;
    QWidget* layoutDiagnostics_;
    QVBoxLayout* layoutDiagnosticsColumn_;
    // Kept while its diagnostics are shown, so the view never outlives it.
    std::shared_ptr<ProjectLayoutApplying> shownLayoutController_;
    QWidget* recoveryStatus_;
    WindowScanPanel* scan_;
    QLabel* discoveryError_;
    QLabel* observationError_;
    QLabel* observationLine_;
    // Shows either `table_` or `empty_`, chosen on each refresh.
    QStackedWidget* windows_;
    WindowTableView* table_;
    EmptyWindowListView* empty_;
    // Set by `addGroup` through a reference; null until then.
    QLabel* switchLogTitle_ = nullptr;
    QLabel* diagnosticsTitle_ = nullptr;
    QLabel* controlLogTitle_ = nullptr;
    QLabel* observationLogTitle_ = nullptr;
    SettingsDisclosureGroup* switchLog_;
    SettingsDisclosureGroup* diagnostics_;
    SettingsDisclosureGroup* controlLog_;
    SettingsDisclosureGroup* observationLog_;
    // Declared last and so destroyed first of the members, while the model and slots read by
    // `refresh()` still exist.
    SettingsObservation observation_;
};

}  // namespace quorvane
