#pragma once

#include <QToolButton>
#include <optional>

#include "model/WindowDescriptor.h"
#include "ui/inspector/WorkspaceInspectorSlots.h"
#include "ui/models/InspectorWindowCommands.h"
#include "ui/models/ProjectAssignmentMenu.h"
#include "ui/settings/SettingsObservation.h"

namespace quorvane {

// The project menu of a window's row: its label names the window's project (or "Unassigned"); its items
// follow the application rule, unassign, or assign to one of the projects. Rebuilt whenever the projects,
// the routing switch or the window's binding change.
class ProjectAssignmentMenuCell : public WindowTableCell {
public:
    ProjectAssignmentMenuCell(const ProjectStore& store, InspectorWindowCommands commands,
                              QWidget* parent = nullptr);

    void show(const WindowTableRow& row, const WindowDescriptor& window) override;
    void refresh();

    const ProjectAssignmentMenu& content() const { return content_; }
    QToolButton* button() const { return button_; }

private:
    void rebuildMenu();

    const ProjectStore& store_;
    InspectorWindowCommands commands_;
    std::optional<WindowDescriptor> window_;
    ProjectAssignmentMenu content_;
    QToolButton* button_;
    SettingsObservation observation_;
};

}  // namespace quorvane
