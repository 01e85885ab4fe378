/*
 * Builds a project's tile: a header button that switches to the project, a miniature and, unless
 * the board is placement-only, the window cards with the saved records as their footer. The active
 * project is read from the store whenever it is needed and is not kept here, so header, cards and
 * background agree. The follower made in the tile's constructor calls refresh(), which updates the
 * header and the saved records, takes over the drop highlight and fits the miniature's height
 * before a repaint.
 */
#include "ui/board/ProjectTileWidget.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "display/DisplayInventoryController.h"
#include "store/ProjectStore.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/LiteralText.h"
#include "ui/board/BoardModelFollower.h"
#include "ui/board/BoardOutlinePainting.h"
#include "ui/board/BoardSavedRecordViews.h"
#include "ui/board/QtBoardDesign.h"
#include "ui/board/WindowCardList.h"
#include "ui/models/BoardBackground.h"
#include "ui/models/BoardControlLooks.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/BoardOperations.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/ProjectTileModel.h"
#include "ui/models/SpatialPreviewGeometry.h"

namespace quorvane {
namespace {

constexpr double tileCornerRadius = 12;
constexpr int headerSpacing = 7;
constexpr int headerMinimumHeight = 24;

}  // namespace

// The header keeps its own copy of the project. A refresh() rereads the board's state, but the
// name, symbol and colour stay those given here.
ProjectTileHeader::ProjectTileHeader(ProjectBoardView& board, VirtualProject project, QWidget* parent)
    : BoardButton(&board, false, false, parent), board_(board), project_(std::move(project)) {
    setObjectName("projectTileHeader");
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(headerMinimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(this, &QAbstractButton::clicked, this,
                     [this] { board_.runtime().switchProject(project_.id); });
    refresh();
}

void ProjectTileHeader::refresh() {
    const bool active = board_.runtime().projectStore().activeProjectID().get() == project_.id;
    setEnabled(board_.controlsEnabled());
    setText(QString::fromStdString(project_.name));
    setAccessibleName(QString::fromStdString(project_.name));
    setAccessibleDescription(QString::fromStdString(projectTileAccessibilityValue(active)));
    setToolTip(literalToolTip(QString::fromStdString(projectTileHelp(project_))));
    update();
}

QSize ProjectTileHeader::sizeHint() const {
    // The vertical size policy is fixed, so this is the row's height. A font 16 high gives max(24,
    // 20) = 24, and one 30 high gives 34, so large text is not cut.
    return {200, std::max(headerMinimumHeight, fontMetrics().height() + 4)};
}

void ProjectTileHeader::paintLabel(QPainter& painter, const QRect& content) {
    const bool dark = board_.isDarkAppearance();
    const bool active = board_.runtime().projectStore().activeProjectID().get() == project_.id;
    const double middle = height() / 2.0;
    double x = content.left();
    // The active mark always takes its place.
    const QColor markColor =
        qtColor(boardColor(dark ? BoardPaletteRole::secondary : BoardPaletteRole::accent, dark));
    if (active)
        paintBoardSymbol(painter, BoardSymbol::checkmarkCircleFill, QRectF(x, middle - 5, 10, 10), markColor);
    // Advances whether or not the mark was drawn, so the name does not shift when the project
    // becomes active. From a left edge of 0 the symbol starts at 17 and the name at 17 + 14 + 7 =
    // 38.
    x += 10 + headerSpacing;
    // A name that matches no symbol takes no room, and the text then starts where the symbol would
    // have been.
    if (const auto symbol = boardSymbolNamed(project_.symbolName)) {
        paintBoardSymbol(painter, *symbol, QRectF(x, middle - 7, 14, 14),
                         qtColor(projectColor(project_.color, dark)));
        x += 14 + headerSpacing;
    }
    const QColor primary = qtColor(boardColor(BoardPaletteRole::primary, dark));
    const auto shortcut = projectTileShortcutText(project_);
    // QRect::right() is the last pixel inside, one less than the edge: content from 0 with width
    // 200 has right() 199, so the edge is 200.
    double right = content.right() + 1;
    if (shortcut) {
        const QFont caption = qtFont(boardFont(BoardTextStyle::caption));
        const QString text = QString::fromStdString(*shortcut);
        const double textWidth = QFontMetricsF(caption).horizontalAdvance(text);
        painter.setFont(caption);
        painter.setPen(qtColor(boardColor(BoardPaletteRole::secondary, dark)));
        painter.drawText(QRectF(right - textWidth, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                         text);
        // The shortcut is placed first and keeps its full width; the name gets what remains and is
        // shortened if need be.
        right -= textWidth + headerSpacing;
    }
    const QFont name = qtFont(boardFont(BoardTextStyle::body).weighted(BoardFontWeight::semibold));
    painter.setFont(name);
    painter.setPen(primary);
    // In a very narrow header the shortcut can reach past x, and the clamp then gives the name a
    // width of 0 instead of a negative one.
    const QRectF nameBox(x, 0, std::max(0.0, right - x), height());
    painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(name).elidedText(QString::fromStdString(project_.name), Qt::ElideRight,
                                                    nameBox.width()));
}

ProjectTileWidget::ProjectTileWidget(ProjectBoardView& board, VirtualProject project, TileMiniature miniature,
                                     WindowActionsContent actionsContent, QWidget* parent)
    : QWidget(parent), board_(board), project_(std::move(project)) {
    setAccessibleName(QString::fromStdString(project_.name));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(8);
    header_ = new ProjectTileHeader(board_, project_, this);
    stack->addWidget(header_);
    miniature_ = miniature ? miniature(board_, project_) : nullptr;
    // The factory may be unset or return null. An empty widget takes its place, so refresh() can
    // set the miniature's height without a check.
    if (miniature_ == nullptr) miniature_ = new QWidget(this);
    miniature_->setObjectName("tileMiniature");
    // The factory is given no parent; adding its widget to the layout makes it a child of this
    // tile.
    stack->addWidget(miniature_);
    if (!board_.isPlacementOnly()) {
        const ProjectID id = project_.id;
        ProjectBoardView* model = &board_;
        cards_ = new WindowCardList(
            board_,
            [model, id] {
                const auto& runtime = model->runtime();
                return projectTileWindows(runtime.projectStore(), id,
                                          boardWindows(runtime.discovery().managedWindows().get()));
            },
            [this] { return isActive(); }, std::move(actionsContent), this);
        // Has to exist before the button and the list below, which are both built on it.
        savedRecordsModel_ = std::make_unique<BoardSavedRecordsModel>(board_, board_.operations());
        forgetAll_ = new BoardForgetAllButton(*savedRecordsModel_, id, this);
        stack->addWidget(forgetAll_);
        savedRecords_ = new BoardSavedRecordList(*savedRecordsModel_, id, board_.isDarkAppearance(), this);
        cards_->setFooter(savedRecords_);
        // The stretch of 1 gives the cards the height left over by the other rows. In a
        // placement-only tile an empty stretch takes it, which keeps header and miniature at the
        // top.
        stack->addWidget(cards_, 1);
    } else {
        stack->addStretch(1);
    }
    new BoardModelFollower(this, board_, [this] { refresh(); });
    // Sets the first state: the miniature's height and the visibility of the forget-all button are
    // decided only in refresh().
    refresh();
}

ProjectTileWidget::~ProjectTileWidget() = default;

bool ProjectTileWidget::isActive() const {
    return board_.runtime().projectStore().activeProjectID().get() == project_.id;
}

void ProjectTileWidget::refresh() {
    header_->refresh();
    // The model is made together with the button and the list, so this one check covers all three;
    // a placement-only tile has none of them.
    if (savedRecordsModel_) {
        forgetAll_->setVisible(savedRecordsModel_->showsForgetAll(project_.id));
        forgetAll_->refresh();
        savedRecords_->sync();
    }
    setDropTarget(board_.dragAndDrop().highlightedProject() == project_.id);
    const auto& runtime = board_.runtime();
    // The height depends on which windows the project has now, so it is worked out at each
    // refresh. The cast drops the fraction: 80.9 becomes 80.
    miniature_->setFixedHeight(static_cast<int>(board_.tilePreviewHeight(projectTileWindows(
        runtime.projectStore(), project_.id, boardWindows(runtime.discovery().managedWindows().get())))));
    update();
}

void ProjectTileWidget::setDropTarget(bool dropTarget) {
    if (dropTarget_ == dropTarget) return;
    dropTarget_ = dropTarget;
    update();
}

void ProjectTileWidget::paintEvent(QPaintEvent*) {
    const bool dark = board_.isDarkAppearance();
    const ProjectTileLook look = projectTileLook(dark, isActive(), dropTarget_);
    QPainter painter(this);
    // The backing goes under the look's own fill and has no border, which is drawn once with the
    // fill on top. Whether there is one depends on the reduced-transparency setting and the
    // appearance.
    if (const auto backing = boardTileBacking(board_.environment().reduceTransparency, dark))
        paintRoundedCard(painter, QRectF(rect()), tileCornerRadius, *backing, {});
    paintRoundedCard(painter, QRectF(rect()), tileCornerRadius, look.fill, look.border);
}

}  // namespace quorvane
