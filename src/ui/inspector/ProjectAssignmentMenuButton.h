#pragma once

#include <QToolButton>

#include "ui/models/ProjectAssignmentMenu.h"
#include "ui/settings/SettingsObservation.h"
#include "windows/WindowDescriptor.h"

namespace quorvane {

class InspectorWindowCommands;

// The project menu of a window's row: its label names the window's project (or "Unassigned"); its items
// follow the application rule, unassign, or assign to one of the projects. Rebuilt whenever the projects,
// the routing switch or the window's binding change.
class ProjectAssignmentMenuButton : public QToolButton {
public:
    ProjectAssignmentMenuButton(WindowDescriptor window, const ProjectStore& store,
                                InspectorWindowCommands& commands, QWidget* parent = nullptr);

    void refresh();
    const ProjectAssignmentMenu& content() const { return content_; }

private:
    void rebuildMenu();

    WindowDescriptor window_;
    const ProjectStore& store_;
    InspectorWindowCommands& commands_;
    ProjectAssignmentMenu content_;
    SettingsObservation observation_;
};

}  // namespace quorvane
