#pragma once

#include <QWidget>

#include "ui/models/WindowProofCell.h"
#include "ui/settings/SettingsObservation.h"

class QProgressBar;
class QToolButton;

namespace quorvane {

class AccessibilityPermissionController;
class InspectorWindowCommands;
class ProjectStore;
class WindowControlController;
class WorkspaceController;

// The proof actions of a window's row: the busy indicator, the frame round trip, the focus and the
// intended-display menu. Proofs report only in the control log; a failed placement reaches the page's
// error message through the commands.
class WindowProofCellView : public QWidget {
public:
    struct Models {
        const AccessibilityPermissionController& permission;
        WindowControlController& control;
        WorkspaceController& workspace;
        const ProjectStore& store;
        InspectorWindowCommands& commands;
    };

    WindowProofCellView(WindowDescriptor window, Models models, bool hasDisplays, QWidget* parent = nullptr);

    // The page's list of connected screens became empty or not.
    void setHasDisplays(bool hasDisplays);
    void refresh();

    const WindowProofCell& content() const { return content_; }
    QProgressBar* busyIndicator() const { return busy_; }
    QToolButton* roundTripButton() const { return roundTrip_; }
    QToolButton* focusButton() const { return focus_; }
    QToolButton* displayMenuButton() const { return displayMenu_; }

private:
    void rebuildDisplayMenu();

    WindowDescriptor window_;
    Models models_;
    bool hasDisplays_;
    WindowProofCell content_;
    std::optional<DisplayTopologySnapshot> menuSnapshot_;
    QProgressBar* busy_;
    QToolButton* roundTrip_;
    QToolButton* focus_;
    QToolButton* displayMenu_;
    SettingsObservation observation_;
};

}  // namespace quorvane
