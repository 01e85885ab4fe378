/*
 * A tool button that shows a window's project and opens a menu to change it. Changes in the store
 * call refresh, which computes the whole menu content and rebuilds the button and its actions only
 * if that content differs. Choosing an item goes out through the commands object and does not
 * touch the button itself; the button changes when the store does. The store and commands are held
 * by reference and must outlive it.
 */
#include "ui/inspector/ProjectAssignmentMenuButton.h"

#include <QMenu>

#include "store/ProjectStore.h"
#include "ui/inspector/InspectorText.h"
#include "ui/models/InspectorWindowCommands.h"
#include "ui/models/InspectorWindowTitle.h"

namespace quorvane {

ProjectAssignmentMenuButton::ProjectAssignmentMenuButton(WindowDescriptor window, const ProjectStore& store,
                                                         InspectorWindowCommands& commands, QWidget* parent)
    : QToolButton(parent), window_(std::move(window)), store_(store), commands_(commands) {
    setObjectName(QStringLiteral("projectAssignmentMenu"));
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Must be in place before the first refresh, which asks the menu whether it is empty.
    setMenu(new QMenu(this));
    setToolTip(QString::fromStdString("Set the project for " + window_.applicationName + ": " +
                                      inspectorWindowTitle(window_)));
    const auto redraw = [this] { refresh(); };
    observation_.watch(store.projects(), redraw);
    observation_.watch(store.automaticRoutingEnabled(), redraw);
    observation_.watch(store.recordIDByWindowID(), redraw);
    observation_.watch(store.recordsByID(), redraw);
    refresh();
}

void ProjectAssignmentMenuButton::refresh() {
    ProjectAssignmentMenu next = projectAssignmentMenu(
        store_.projects().get(), currentProject(store_, window_.id), store_.automaticRoutingEnabled().get());
    // Several watched values can change together, and equal content then costs no rebuild. The
    // empty check lets the first call through even if the content happens to equal the
    // default-constructed one.
    if (next == content_ && !menu()->isEmpty()) return;
    content_ = std::move(next);
    // Elided to 150 pixels so that a long project name cannot stretch the row.
    setText(fontMetrics().elidedText(QString::fromStdString(content_.label), Qt::ElideRight, 150));
    setIcon(inspectorSymbolIcon(QString::fromStdString(content_.labelSymbol),
                                palette().color(QPalette::ButtonText)));
    rebuildMenu();
}

void ProjectAssignmentMenuButton::rebuildMenu() {
    using Kind = ProjectAssignmentMenuItem::Kind;
    QMenu* items = menu();
    // Deletes the old actions, which the menu owns, along with their connections.
    items->clear();
    const QColor ink = palette().color(QPalette::WindowText);
    for (const ProjectAssignmentMenuItem& item : content_.items) {
        const QString title = QString::fromStdString(item.title);
        switch (item.kind) {
            case Kind::divider:
                items->addSeparator();
                break;
            case Kind::note:
                // A disabled action serves as plain text within the menu.
                items->addAction(title)->setEnabled(false);
                break;
            case Kind::follow:
                QObject::connect(items->addAction(title), &QAction::triggered, this,
                                 [this] { commands_.followApplicationRule(window_); });
                break;
            case Kind::unassigned:
            case Kind::project: {
                QAction* action =
                    items->addAction(inspectorSymbolIcon(QString::fromStdString(item.symbol), ink), title);
                // The project is captured by value because item refers into content_, which the
                // next refresh replaces.
                QObject::connect(action, &QAction::triggered, this,
                                 [this, project = item.project] { commands_.assign(window_, project); });
                break;
            }
        }
    }
}

}  // namespace quorvane
