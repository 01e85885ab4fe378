/*
 * Supplies the parts that the inspector page and its window table obtain through functions: layout
 * diagnostics, the recovery card, the log bodies and two row controls. The functions capture
 * nothing and take what they need from the model passed at the call, so no widget is built until
 * one is asked for. Where an optional controller is absent, a section becomes an empty widget and
 * the proof cell null. Failures of row commands go to the model's error message, which the page
 * watches.
 */
#include "ui/inspector/WorkspaceInspectorSlots.h"

#include <memory>

#include "app/AppRuntimeController.h"
#include "recovery/WorkspaceRecoveryCoordinator.h"
#include "store/ProjectStore.h"
#include "ui/inspector/InspectorLogView.h"
#include "ui/inspector/ProjectAssignmentMenuCell.h"
#include "ui/inspector/RecoveryStatusView.h"
#include "ui/inspector/WindowProofCellView.h"
#include "ui/models/InspectorWindowCommands.h"
#include "ui/models/WorkspaceInspectorModel.h"
#include "ui/models/WorkspaceInspectorTexts.h"
#include "ui/settings/LayoutDiagnosticsView.h"
#include "ui/settings/SettingsButton.h"
#include "windows/WindowControlController.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

QWidget* makeLayoutDiagnostics(WorkspaceInspectorModel& model, QWidget* parent) {
    return LayoutDiagnosticsView::forRuntime(model.runtime(), parent);
}

// The row commands of the page: their failures become the page's error message while the page exists.
InspectorWindowCommands rowCommands(WorkspaceInspectorModel& model) {
    // Weak, so that a command still running does not keep the model alive; a message that arrives
    // after the model is gone is dropped.
    std::weak_ptr<WorkspaceInspectorModel> page = model.shared_from_this();
    return InspectorWindowCommands(model.runtime().workspace(), model.main(),
                                   [page](std::optional<std::string> message) {
                                       if (const auto strong = page.lock())
                                           strong->setProjectErrorMessage(std::move(message));
                                   });
}

// The recovery card, told the page's readiness whenever one of its inputs changes.
class ReadyRecoveryStatusView : public RecoveryStatusView {
public:
    // The base receives the readiness of this moment. Later changes make `follow` ask the model
    // again instead of using the changed value, since no single input decides readiness.
    ReadyRecoveryStatusView(WorkspaceInspectorModel& model, ApplicationRecoveryController& applications,
                            QWidget* parent)
        : RecoveryStatusView({model.runtime().projectStore(), model.runtime().recovery(), applications,
                              model.runtime().workspace(), model.main()},
                             model.runtimeIsReady(), parent) {
        const auto follow = [this, &model] { setRuntimeIsReady(model.runtimeIsReady()); };
        readiness_.watch(model.runtime().permission().status(), follow);
        readiness_.watch(model.runtime().recovery().state(), follow);
        readiness_.watch(model.runtime().workspace().state().acceptsRecoveryRequests, follow);
    }

private:
    // The card's own watches; the page's `refresh()` does not update it.
    SettingsObservation readiness_;
};

}  // namespace

WorkspaceInspectorSlots workspaceInspectorSlots() {
    WorkspaceInspectorSlots slots;
    slots.layoutDiagnostics = makeLayoutDiagnostics;
    slots.recoveryStatus = [](WorkspaceInspectorModel& model, QWidget* parent) -> QWidget* {
        ApplicationRecoveryController* applications = model.runtime().applicationRecoveryController();
        // An empty widget rather than null, because the page names the result and adds it to its
        // layout unchecked.
        if (!applications) return new QWidget(parent);
        return new ReadyRecoveryStatusView(model, *applications, parent);
    };
    slots.switchLog = [](WorkspaceInspectorModel& model) -> QWidget* {
        ProjectStore& store = model.runtime().projectStore();
        // The formatter reads the project list on each call, so a result is worded with the
        // projects as they are then, not as they were when the log opened.
        return InspectorLogView::projectSwitches(model.runtime().workspace(),
                                                 [&store](const ProjectSwitchResult& result) {
                                                     return switchResultText(result, store.projects().get());
                                                 });
    };
    slots.controlLog = [](WorkspaceInspectorModel& model) -> QWidget* {
        const auto& control = model.runtime().collaborators().control;
        // The group is hidden without control, as its count is zero; this still gives its body
        // function a widget to return.
        if (!control) return new QWidget();
        return InspectorLogView::controlOperations(*control);
    };
    slots.observationLog = [](WorkspaceInspectorModel& model) -> QWidget* {
        return InspectorLogView::observation(model.runtime().observation());
    };
    slots.projectMenu = [](WorkspaceInspectorModel& model, QWidget* parent) -> WindowTableCell* {
        return new ProjectAssignmentMenuCell(model.runtime().projectStore(), rowCommands(model), parent);
    };
    slots.proofActions = [](WorkspaceInspectorModel& model, QWidget* parent) -> WindowTableCell* {
        const auto& control = model.runtime().collaborators().control;
        // Without window control there is nothing to prove; the table leaves the cell empty.
        if (!control) return nullptr;
        AppRuntimeController& runtime = model.runtime();
        return new WindowProofCellView(
            {runtime.permission(), *control, runtime.workspace(), runtime.projectStore(), model.displays()},
            rowCommands(model), parent);
    };
    return slots;
}

}  // namespace quorvane
