#pragma once

#include <QWidget>
#include <functional>

namespace quorvane {

class WorkspaceInspectorModel;
struct WindowDescriptor;
struct WindowTableRow;

// A control in a row of the window table, shown again whenever its row is recomputed.
class WindowTableCell : public QWidget {
public:
    using QWidget::QWidget;
    virtual void show(const WindowTableRow& row, const WindowDescriptor& window) = 0;
};

// The inspector's sections and row controls that are built elsewhere. An absent one shows nothing (a row
// without a project menu shows its current project as text).
struct WorkspaceInspectorSlots {
    // While the workspace has a layout controller; may answer none.
    std::function<QWidget*(WorkspaceInspectorModel&, QWidget* parent)> layoutDiagnostics;
    std::function<QWidget*(WorkspaceInspectorModel&, QWidget* parent)> recoveryStatus;
    // Bodies of the collapsible logs, built each time the group opens.
    std::function<QWidget*(WorkspaceInspectorModel&)> switchLog;
    std::function<QWidget*(WorkspaceInspectorModel&)> controlLog;
    std::function<QWidget*(WorkspaceInspectorModel&)> observationLog;
    std::function<WindowTableCell*(WorkspaceInspectorModel&, QWidget* parent)> projectMenu;
    std::function<WindowTableCell*(WorkspaceInspectorModel&, QWidget* parent)> proofActions;
};

// The sections this build provides.
WorkspaceInspectorSlots workspaceInspectorSlots();

}  // namespace quorvane
