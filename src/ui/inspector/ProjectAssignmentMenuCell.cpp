#include "ui/inspector/ProjectAssignmentMenuCell.h"

#include <QMenu>
#include <QVBoxLayout>

#include "store/ProjectStore.h"
#include "ui/LiteralText.h"
#include "ui/inspector/InspectorStyle.h"
#include "ui/models/WindowTableRow.h"

namespace quorvane {

ProjectAssignmentMenuCell::ProjectAssignmentMenuCell(const ProjectStore& store,
                                                     InspectorWindowCommands commands, QWidget* parent)
    : WindowTableCell(parent), store_(store), commands_(std::move(commands)), button_(new QToolButton(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(button_);
    button_->setObjectName(QStringLiteral("projectAssignmentMenu"));
    button_->setAutoRaise(true);
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button_->setMenu(new QMenu(button_));
    const auto redraw = [this] { refresh(); };
    observation_.watch(store.projects(), redraw);
    observation_.watch(store.automaticRoutingEnabled(), redraw);
    observation_.watch(store.recordIDByWindowID(), redraw);
    observation_.watch(store.recordsByID(), redraw);
}

void ProjectAssignmentMenuCell::show(const WindowTableRow& row, const WindowDescriptor& window) {
    window_ = window;
    button_->setToolTip(literalToolTip(QString::fromStdString(row.projectMenuHelp)));
    refresh();
}

void ProjectAssignmentMenuCell::refresh() {
    if (!window_) return;
    ProjectAssignmentMenu next = projectAssignmentMenu(
        store_.projects().get(), currentProject(store_, window_->id), store_.automaticRoutingEnabled().get());
    if (next == content_ && !button_->menu()->isEmpty()) return;
    content_ = std::move(next);
    button_->setText(
        button_->fontMetrics().elidedText(QString::fromStdString(content_.label), Qt::ElideRight, 150));
    button_->setIcon(inspectorSymbolIcon(QString::fromStdString(content_.labelSymbol),
                                         button_->palette().color(QPalette::ButtonText)));
    rebuildMenu();
}

void ProjectAssignmentMenuCell::rebuildMenu() {
    using Kind = ProjectAssignmentMenuItem::Kind;
    QMenu* items = button_->menu();
    items->clear();
    const QColor ink = palette().color(QPalette::WindowText);
    for (const ProjectAssignmentMenuItem& item : content_.items) {
        const QString title = QString::fromStdString(item.title);
        switch (item.kind) {
            case Kind::divider:
                items->addSeparator();
                break;
            case Kind::note:
                items->addAction(title)->setEnabled(false);
                break;
            case Kind::follow:
                QObject::connect(items->addAction(title), &QAction::triggered, this, [this] {
                    if (window_) commands_.followApplicationRule(*window_);
                });
                break;
            case Kind::unassigned:
            case Kind::project: {
                QAction* action =
                    items->addAction(inspectorSymbolIcon(QString::fromStdString(item.symbol), ink), title);
                QObject::connect(action, &QAction::triggered, this, [this, project = item.project] {
                    if (window_) commands_.assign(*window_, project);
                });
                break;
            }
        }
    }
}

}  // namespace quorvane
