/*
 * Lays out the project board and keeps the board state's frames in step with what is on screen. A
 * model change is compared with a snapshot of what the layout was built from; a difference
 * schedules one rebuild, and anything else only repaints. A rebuild throws the section widgets
 * away and makes new ones through the factories in the section table. Layout, scrolling and
 * resizing lead to publishFrames(), which writes the strip's viewport and the tile frames into the
 * state. Tiles are found again by object name, both there and when scrolling to a project.
 */
#include "ui/board/ProjectBoardWidget.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "store/ProjectStore.h"
#include "ui/AppearancePalette.h"
#include "ui/LiteralText.h"
#include "ui/QtDesktopCoordinates.h"
#include "ui/board/BoardDragPreviewCard.h"
#include "ui/board/BoardModelFollower.h"
#include "ui/board/BoardViewportMeasurement.h"
#include "ui/board/QtBoardDesign.h"
#include "ui/models/BoardBackground.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/BoardEdgeScrolling.h"
#include "ui/models/BoardLifecycle.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {
namespace {

// Null means either that the table has no maker or that the maker made nothing; callers leave the
// section out in both cases.
QWidget* built(const BoardSectionWidgets::Make& make, ProjectBoardView& board, QWidget* parent) {
    return make ? make(board, parent) : nullptr;
}

}  // namespace

ProjectBoardWidget::ProjectBoardWidget(ProjectBoardView& board, BoardSectionWidgets sections, QWidget* parent)
    : QWidget(parent), board_(board), sections_(std::move(sections)) {
    setObjectName("projectBoard");
    setAccessibleName("Project board");
    // Leaves the area outside the rounded background of paintEvent() see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(static_cast<int>(ProjectBoardView::boardWidth));
    layout_ = new QVBoxLayout(this);
    const int padding = static_cast<int>(ProjectBoardView::padding);
    const int top = padding + static_cast<int>(board_.topPadding());
    layout_->setContentsMargins(padding, top, padding, padding);
    layout_->setSpacing(static_cast<int>(ProjectBoardView::sectionSpacing));
    connection_ = board_.subscribe([this] {
        // Sections follow the model themselves; the board rebuilds only when what it lays out changes.
        if (structure() != builtStructure_) {
            scheduleRebuild();
        } else {
            // The background also depends on values that structure() doesn't record, such as
            // reduced transparency, and a repaint is enough for those.
            update();
        }
    });
    rebuild();
    // The floating card of a dragged window row, above the sections.
    auto* card = new BoardDragPreviewCard(board_, board_.dragAndDrop(), this);
    new BoardModelFollower(card, board_, [card] { card->refresh(); });
    // A window dragged in from another application drops at a pointer in global space.
    board_.dragAndDrop().setScreenConversion([this](Point screen) -> std::optional<Point> {
        // Without a visible window there is no place on the board to map the pointer to.
        if (!window()->isVisible()) return std::nullopt;
        const QPointF local = mapFromGlobal(qtRootPointF(screen));
        return Point{local.x(), local.y()};
    });
    edgeScrolling_ = BoardEdgeScrolling::make(
        board_, [this](const ProjectID& project, bool trailing) { scrollToProject(project, trailing); });
}

ProjectBoardWidget::~ProjectBoardWidget() {
    // The conversion captures this widget, so it must be gone before the widget is.
    board_.dragAndDrop().setScreenConversion(nullptr);
}

ProjectBoardWidget* ProjectBoardWidget::containing(const QWidget* widget) {
    // The search starts at the parent, so a board passed in finds an enclosing board, not itself.
    // A null widget gives null.
    for (QWidget* each = widget ? widget->parentWidget() : nullptr; each != nullptr;
         each = each->parentWidget()) {
        if (auto* root = dynamic_cast<ProjectBoardWidget*>(each)) return root;
    }
    return nullptr;
}

void ProjectBoardWidget::scheduleRebuild() {
    // Several model changes in one turn of the event loop end in a single rebuild.
    if (rebuildScheduled_) return;
    rebuildScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild() in the meantime has cleared the flag, and the timer then has nothing
        // left to do.
        if (rebuildScheduled_) rebuild();
    });
}

void ProjectBoardWidget::clearSections() {
    // takeAt() hands over the layout item but doesn't delete its widget, so both are disposed of
    // here. The widgets are hidden at once and deleted later, which lets a section finish an event
    // it is still handling. The drag card is not in the layout and survives.
    while (QLayoutItem* item = layout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old strip is about to be deleted, and a null pointer makes publishFrames() and the
    // scrolling methods return early.
    strip_ = nullptr;
}

// Holds what makes a rebuild necessary. Of a project only the id and name count, so a change to
// its other fields doesn't rebuild the board by itself.
ProjectBoardWidget::Structure ProjectBoardWidget::structure() const {
    Structure structure;
    structure.sections = board_.sections();
    structure.columns = board_.gridColumns();
    for (const VirtualProject& project : board_.runtime().projectStore().projects().get())
        structure.projects.emplace_back(project.id.rawValue, project.name);
    structure.message = board_.displayedMessage();
    structure.dark = board_.isDarkAppearance();
    return structure;
}

void ProjectBoardWidget::rebuild() {
    // Cleared first, so a change that arrives during the build can schedule another one.
    rebuildScheduled_ = false;
    // Taken before building, so the next change is compared with the state this layout was made
    // from.
    builtStructure_ = structure();
    ++rebuilds_;
    // Must be read before clearSections(), which sets strip_ to null. The -1 marks that there was
    // no strip before.
    const int scrolled = strip_ != nullptr ? strip_->horizontalScrollBar()->value() : -1;
    clearSections();
    const ProjectBoardSections shown = board_.sections();
    const bool dark = board_.isDarkAppearance();
    setPalette(appearancePalette(dark));
    const BoardGridColumns columns = board_.gridColumns();
    const auto& projects = board_.runtime().projectStore().projects().get();

    if (shown.accessibilityRequired) {
        if (QWidget* prompt = built(sections_.accessPrompt, board_, this)) layout_->addWidget(prompt, 1);
    } else {
        if (shown.notices) {
            if (QWidget* notices = built(sections_.notices, board_, this)) layout_->addWidget(notices);
        }
        // The row above the strip and the column inside it depend on the same flag.
        if (shown.unassignedColumn) {
            if (QWidget* row = built(sections_.unassignedRow, board_, this)) layout_->addWidget(row);
        }
        strip_ = new QScrollArea(this);
        strip_->setObjectName("boardStrip");
        strip_->setFrameShape(QFrame::NoFrame);
        // The content fills the viewport when there is room, while the fixed column widths make it
        // wider, and so scrollable, when there are many tiles.
        strip_->setWidgetResizable(true);
        strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip_->setAttribute(Qt::WA_TranslucentBackground);
        strip_->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget(strip_);
        content->setAutoFillBackground(false);
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(static_cast<int>(ProjectBoardView::columnSpacing));
        row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const int width = static_cast<int>(columns.columnWidth);
        if (shown.unassignedColumn) {
            if (QWidget* column = built(sections_.unassignedColumn, board_, content)) {
                column->setFixedWidth(width);
                row->addWidget(column);
            }
        }
        for (const VirtualProject& project : projects) {
            QWidget* tile = sections_.projectTile ? sections_.projectTile(board_, project, content) : nullptr;
            // Without a tile maker, or when it returns null, the project still gets a column
            // showing its name.
            if (tile == nullptr) {
                auto* label = makeLiteralLabel(QString::fromStdString(project.name));
                label->setFont(qtFont(boardFont(BoardTextStyle::headline)));
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                tile = label;
            }
            // publishFrames() and the scrolling methods look tiles up by this exact name, so an id
            // of a1 must give projectTile:a1 in all of them.
            tile->setObjectName(QString::fromStdString("projectTile:" + project.id.rawValue));
            tile->setFixedWidth(width);
            row->addWidget(tile);
        }
        // Scrolling moves the tiles in board space although their place in the content stays the
        // same.
        QObject::connect(strip_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                         [this] { publishFrames(); });
        // setWidget() takes ownership of the content and turns its background fill on, so the fill
        // has to be switched off again after this call.
        strip_->setWidget(content);
        // The strip shows the board's background through it.
        content->setAutoFillBackground(false);
        layout_->addWidget(strip_, 1);
        // The strip's visible viewport clips every hit test of the board's drops.
        new BoardViewportMeasurement(*strip_->viewport(), *this, [this](const Rect&) { publishFrames(); });
        if (scrolled >= 0) strip_->horizontalScrollBar()->setValue(scrolled);
    }
    // Frames are known once the layout ran.
    QTimer::singleShot(0, this, [this] { publishFrames(); });
    // From here on the sections are added whether or not access is missing, so they can stand
    // under the access prompt too.
    if (shown.busyRow) {
        if (QWidget* busy = built(sections_.busyRow, board_, this)) layout_->addWidget(busy);
    }
    if (shown.message) {
        auto* message = makeLiteralLabel(QString::fromStdString(board_.displayedMessage().value_or("")));
        message->setObjectName("boardMessage");
        message->setWordWrap(true);
        message->setMaximumHeight(2 * message->fontMetrics().lineSpacing());
        message->setFont(qtFont(boardFont(BoardTextStyle::caption)));
        // HexArgb puts the alpha into the colour's name, so a translucent colour stays translucent
        // in the style sheet.
        message->setStyleSheet(
            QString("color: %1")
                .arg(qtColor(boardColor(BoardPaletteRole::secondary, dark)).name(QColor::HexArgb)));
        message->setAlignment(Qt::AlignCenter);
        layout_->addWidget(message);
    }
    if (shown.controlBar) {
        if (QWidget* bar = built(sections_.controlBar, board_, this)) layout_->addWidget(bar);
    }
    update();
}

void ProjectBoardWidget::publishFrames() {
    if (strip_ == nullptr || strip_->widget() == nullptr) return;
    // Maps an area of a descendant into board space, scrolling included: with the viewport 16 from
    // the board's left edge and the strip scrolled by 100, a tile at 240 in the content lands at
    // 156.
    const auto inBoard = [this](const QWidget* widget, const QRect& area) {
        const QPoint origin = widget->mapTo(this, area.topLeft());
        return Rect(origin.x(), origin.y(), area.width(), area.height());
    };
    const Rect canvas = inBoard(strip_->viewport(), strip_->viewport()->rect());
    std::unordered_map<ProjectID, Rect> frames;
    for (const VirtualProject& project : board_.runtime().projectStore().projects().get()) {
        const auto name = QString::fromStdString("projectTile:" + project.id.rawValue);
        // The search covers the current strip only, so old tiles of the same name awaiting
        // deletion aren't found. A project that has no tile yet is left out of the map.
        if (const auto* tile = strip_->widget()->findChild<QWidget*>(name))
            frames.emplace(project.id, inBoard(tile, tile->rect()));
    }
    const ProjectBoardState& state = board_.state();
    // Keeps the many triggers from notifying the board's subscribers when no frame has moved.
    if (state.canvasFrame == canvas && state.projectFrames == frames) return;
    board_.update([&](ProjectBoardState& s) {
        s.canvasFrame = canvas;
        s.projectFrames = std::move(frames);
    });
}

void ProjectBoardWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    publishFrames();
}

void ProjectBoardWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored, and don't count as the board appearing. hideEvent() makes the same distinction, so
    // the two calls stay paired.
    if (!event->spontaneous()) boardDidAppear(board_);
    if (!scrolledToActive_) {
        scrolledToActive_ = true;
        // Done once in the widget's life, and deferred because the tiles have no final positions
        // before the layout has run.
        QTimer::singleShot(0, this, [this] { scrollToActiveProject(); });
    }
}

void ProjectBoardWidget::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) boardDidDisappear(board_);
}

void ProjectBoardWidget::scrollToActiveProject() {
    if (strip_ == nullptr || strip_->widget() == nullptr) return;
    const auto& active = board_.runtime().projectStore().activeProjectID().get();
    const auto name = QString::fromStdString("projectTile:" + active.rawValue);
    // x() is relative to the strip's content, so as a scroll value it brings the tile to the
    // viewport's left edge, as far as the scroll bar's range allows.
    if (const auto* tile = strip_->widget()->findChild<QWidget*>(name))
        strip_->horizontalScrollBar()->setValue(tile->x());
}

void ProjectBoardWidget::scrollToProject(const ProjectID& project, bool trailing) {
    if (strip_ == nullptr || strip_->widget() == nullptr) return;
    const auto name = QString::fromStdString("projectTile:" + project.rawValue);
    const auto* tile = strip_->widget()->findChild<QWidget*>(name);
    if (tile == nullptr) return;
    QScrollBar* bar = strip_->horizontalScrollBar();
    // QRect::right() is one less than the true edge, hence the added 1. A tile at 480 with width
    // 240 ends at 720; in a viewport 600 wide the trailing case scrolls to 120, which puts that
    // end at the right edge, and the other case asks for 480.
    bar->setValue(trailing ? tile->geometry().right() + 1 - strip_->viewport()->width() : tile->x());
}

void ProjectBoardWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const BoardBackground background = boardBackground(board_.environment().reduceTransparency,
                                                       board_.isPlacementOnly(), board_.isDarkAppearance());
    QPainterPath shape;
    QRectF area = rect();
    // A placement-only board's top padding lies outside its rounded background.
    if (board_.isPlacementOnly()) area.setTop(ProjectBoardView::placementOnlyTopPadding);
    shape.addRoundedRect(area, ProjectBoardView::cornerRadius, ProjectBoardView::cornerRadius);
    // The fills share one shape and are painted in order, so a translucent one tints those before
    // it.
    for (const BoardColor& fill : background.fills) painter.fillPath(shape, qtColor(fill));
}

}  // namespace quorvane
