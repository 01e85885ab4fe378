#pragma once

#include <optional>
#include <vector>

#include "async/Observable.h"
#include "display/DisplayDescriptor.h"
#include "ui/inspector/WorkspaceInspectorSlots.h"
#include "ui/models/InspectorWindowCommands.h"
#include "ui/models/WindowProofCell.h"
#include "ui/settings/SettingsObservation.h"

class QProgressBar;
class QToolButton;

namespace quorvane {

class AccessibilityPermissionController;
class ProjectStore;
class WindowControlController;
class WorkspaceController;

// The proof actions of a window's row: the busy indicator, the frame round trip, the focus and the
// intended-display menu. Proofs report only in the control log; a failed placement reaches the page's
// error message through the commands.
class WindowProofCellView : public WindowTableCell {
public:
    struct Models {
        const AccessibilityPermissionController& permission;
        WindowControlController& control;
        WorkspaceController& workspace;
        const ProjectStore& store;
        // The page's connected screens.
        const Observable<std::vector<DisplayDescriptor>>& displays;
    };

    WindowProofCellView(Models models, InspectorWindowCommands commands, QWidget* parent = nullptr);

    void show(const WindowTableRow& row, const WindowDescriptor& window) override;
    void refresh();

    const WindowProofCell& content() const { return content_; }
    QProgressBar* busyIndicator() const { return busy_; }
    QToolButton* roundTripButton() const { return roundTrip_; }
    QToolButton* focusButton() const { return focus_; }
    QToolButton* displayMenuButton() const { return displayMenu_; }

private:
    void rebuildDisplayMenu();

    Models models_;
    InspectorWindowCommands commands_;
    std::optional<WindowDescriptor> window_;
    WindowProofCell content_;
    std::optional<DisplayTopologySnapshot> menuSnapshot_;
    QProgressBar* busy_;
    QToolButton* roundTrip_;
    QToolButton* focus_;
    QToolButton* displayMenu_;
    SettingsObservation observation_;
};

}  // namespace quorvane
