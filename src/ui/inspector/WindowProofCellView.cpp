/*
 * Shows the action buttons for one window and decides from live application state which of them
 * are usable. show() keeps a copy of the window; refresh() gathers the current state into a plain
 * inputs struct, lets windowProofCell() turn it into content, and copies that content onto the
 * buttons. The watched observables, a new window and the opening of the menu all lead to the same
 * refresh(), so the cell is always computed from a full set of inputs. Clicks go to the control
 * controller, and menu choices go through the commands.
 */
#include "ui/inspector/WindowProofCellView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>

#include "app/AccessibilityPermissionController.h"
#include "store/ProjectStore.h"
#include "ui/inspector/InspectorStyle.h"
#include "windows/WindowControlController.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {
namespace {

// The icon takes its colour from the parent's palette at creation, so the parent must not be null
// and a later palette change does not recolour it. The help text doubles as the accessible name
// because the button has no text of its own.
QToolButton* symbolButton(const char* symbol, const char* help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(
        inspectorSymbolIcon(QString::fromUtf8(symbol), parent->palette().color(QPalette::ButtonText)));
    button->setToolTip(QString::fromUtf8(help));
    button->setAccessibleName(QString::fromUtf8(help));
    return button;
}

}  // namespace

// Models holds references, so keeping a copy of it copies no controller: the objects it names must
// outlive this cell.
WindowProofCellView::WindowProofCellView(Models models, InspectorWindowCommands commands, QWidget* parent)
    : WindowTableCell(parent), models_(models), commands_(std::move(commands)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    busy_ = new QProgressBar(this);
    // An empty range makes the bar run without a percentage; refresh() only shows or hides it.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedSize(14, 14);
    row->addWidget(busy_);
    roundTrip_ = symbolButton(WindowProofCell::roundTripSymbol, WindowProofCell::roundTripHelp, this);
    // Until the first show() there is no window, so each handler tests window_ before it
    // dereferences it.
    QObject::connect(roundTrip_, &QToolButton::clicked, this, [this] {
        if (window_) models_.control.frameRoundTrip(*window_);
    });
    row->addWidget(roundTrip_);
    focus_ = symbolButton(WindowProofCell::focusSymbol, WindowProofCell::focusHelp, this);
    QObject::connect(focus_, &QToolButton::clicked, this, [this] {
        if (window_) models_.control.focus(*window_);
    });
    row->addWidget(focus_);
    displayMenu_ = symbolButton(WindowProofCell::menuSymbol, WindowProofCell::menuHelp, this);
    displayMenu_->setPopupMode(QToolButton::InstantPopup);
    displayMenu_->setMenu(new QMenu(displayMenu_));
    // The menu lists the settled displays as they are when it opens.
    QObject::connect(displayMenu_->menu(), &QMenu::aboutToShow, this, [this] { refresh(); });
    row->addWidget(displayMenu_);
    row->addStretch();

    // The watchers pass no value on. Each one makes refresh() read all its inputs again, so it
    // does not matter which change arrives first.
    const auto redraw = [this] { refresh(); };
    const auto& state = models.workspace.state();
    observation_.watch(models.permission.status(), redraw);
    observation_.watch(models.control.busyWindowIDs(), redraw);
    observation_.watch(state.isSwitching, redraw);
    observation_.watch(state.settledDisplaySnapshot, redraw);
    observation_.watch(state.displayAdmissionPending, redraw);
    observation_.watch(state.acceptsRecoveryRequests, redraw);
    observation_.watch(state.isUpdatingAssignment, redraw);
    observation_.watch(models.store.recordIDByWindowID(), redraw);
    observation_.watch(models.store.recordsByID(), redraw);
    observation_.watch(models.displays, redraw);
    refresh();
}

// The descriptor is copied, so the cell does not depend on the caller's list staying alive. The
// copy is as old as the last show(), which therefore has to be called again when the window
// changes.
void WindowProofCellView::show(const WindowTableRow&, const WindowDescriptor& window) {
    window_ = window;
    refresh();
}

void WindowProofCellView::refresh() {
    // Without a window the stored content and menu are left as they are; only the controls are
    // hidden or disabled.
    if (!window_) {
        busy_->hide();
        roundTrip_->setEnabled(false);
        focus_->setEnabled(false);
        displayMenu_->setEnabled(false);
        return;
    }
    const WindowDescriptor& window = *window_;
    const auto& state = models_.workspace.state();
    WindowProofInputs inputs;
    inputs.trusted = models_.permission.status().get() == AccessibilityPermissionController::Status::trusted;
    inputs.isBusy = models_.control.busyWindowIDs().get().contains(window.id);
    inputs.compatibilityRunning = models_.control.compatibilityTask().has_value();
    inputs.isSwitching = state.isSwitching.get();
    inputs.hasDisplays = !models_.displays.get().empty();
    inputs.isReadyForEdits = models_.workspace.isReadyForEdits();
    inputs.isDisplayArrangementEditable = models_.workspace.isDisplayArrangementEditable();
    inputs.hasProject = models_.store.projectID(window.id).has_value();
    inputs.settledSnapshot = state.settledDisplaySnapshot.get();
    content_ = windowProofCell(window, inputs);
    busy_->setVisible(content_.showsBusyIndicator);
    roundTrip_->setEnabled(content_.proofsEnabled);
    focus_->setEnabled(content_.proofsEnabled);
    displayMenu_->setEnabled(content_.menuEnabled);
    displayMenu_->setAccessibleName(QString::fromStdString(content_.menuAccessibleLabel));
    // The menu is rebuilt only for a different snapshot, so an ordinary state change keeps its
    // existing actions. The emptiness test covers the first call: with no settled snapshot both
    // sides are nullopt and compare equal, yet the menu still has to be filled once.
    if (inputs.settledSnapshot != menuSnapshot_ || displayMenu_->menu()->isEmpty()) {
        // The snapshot is moved out only after windowProofCell() has used the inputs. It has to be
        // stored before the rebuild, because each action copies menuSnapshot_.
        menuSnapshot_ = std::move(inputs.settledSnapshot);
        rebuildDisplayMenu();
    }
}

void WindowProofCellView::rebuildDisplayMenu() {
    QMenu* menu = displayMenu_->menu();
    // Clearing deletes the actions the menu owns, and their connections go with them, so old
    // entries cannot fire after a rebuild.
    menu->clear();
    for (const IntendedDisplayItem& item : content_.displays) {
        QAction* action = menu->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        // The placement names the setup the menu showed; the controller refuses it once that is stale.
        QObject::connect(action, &QAction::triggered, this,
                         [this, id = item.displayID, snapshot = menuSnapshot_] {
                             // The window is read when the entry is chosen, while the display id
                             // was fixed when the entry was built.
                             if (window_) commands_.placeOnDisplay(*window_, id, snapshot);
                         });
    }
}

}  // namespace quorvane
