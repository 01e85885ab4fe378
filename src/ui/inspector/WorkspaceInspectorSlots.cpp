#include "ui/inspector/WorkspaceInspectorSlots.h"

#include "app/AppRuntimeController.h"
#include "layout/ProjectLayoutController.h"
#include "ui/models/WorkspaceInspectorModel.h"
#include "ui/settings/SettingsButton.h"
#include "workspace/WorkspaceController.h"

// The view's inline accessors need the button, label and scroll area types complete.
#include <QLabel>
#include <QScrollArea>

#include "ui/settings/LayoutDiagnosticsView.h"

namespace quorvane {

namespace {

QWidget* makeLayoutDiagnostics(WorkspaceInspectorModel& model, QWidget* parent) {
    AppRuntimeController& runtime = model.runtime();
    auto* controller =
        dynamic_cast<ProjectLayoutController*>(runtime.workspace().state().layoutController.get().get());
    if (controller == nullptr) return nullptr;
    return new LayoutDiagnosticsView(runtime.projectStore(), *controller, parent);
}

}  // namespace

WorkspaceInspectorSlots workspaceInspectorSlots() {
    WorkspaceInspectorSlots slots;
    slots.layoutDiagnostics = makeLayoutDiagnostics;
    return slots;
}

}  // namespace quorvane
