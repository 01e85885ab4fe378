/*
 * Shows one window as a card with an icon, a title, a state symbol and a button that opens a
 * popover of actions. `refresh` derives the card's look from the window and the board, fills the
 * child widgets and aims the tweens; `paintEvent` then mixes the looks by the tweens' present
 * values. Input runs the other way: hover, keyboard focus and the actions button write to the
 * board's state, and the card shows the result at its next refresh. Clicks and drags arrive
 * through a pointer surface laid over the row.
 */
#include "ui/board/WindowCardWidget.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "app/AppRuntimeController.h"
#include "ui/LiteralText.h"
#include "ui/QtPopupPlacement.h"
#include "ui/board/BoardApplicationIcons.h"
#include "ui/board/BoardHoverDiscButton.h"
#include "ui/board/BoardOutlinePainting.h"
#include "ui/board/BoardPointerSurface.h"
#include "ui/board/ProjectBoardWidget.h"
#include "ui/board/QtBoardDesign.h"
#include "ui/board/QtBoardTween.h"
#include "ui/models/BoardControlLooks.h"
#include "ui/models/BoardDragAndDrop.h"
#include "ui/models/ProjectBoardView.h"
#include "ui/models/WindowCardModel.h"

namespace quorvane {
namespace {

constexpr double cardCornerRadius = 6;
constexpr int actionsButtonSide = 24;

// Built anew for each use and never stored, so a click or key press is judged by the board as it
// is then. The values are matched by position and have to follow the field order of
// `WindowCardContext`.
WindowCardContext cardContext(const ProjectBoardView& board) {
    const ProjectBoardState& state = board.state();
    return {board.controlsEnabled(), board.runtime().capabilityPolicy().get().admitsExplicitCommands,
            state.working,           state.highlightedWindow,
            state.focusedCard,       state.actionsWindow,
            state.dragging,          board.layoutFailures()};
}

// The side is in logical pixels: 10 at a ratio of 2 asks for 20 device pixels, which keeps the
// symbol sharp.
QPixmap symbolPixmap(BoardSymbol symbol, const QColor& color, int side, qreal devicePixelRatio) {
    return boardSymbolIcon(symbol, color, side).pixmap(QSize(side, side), devicePixelRatio);
}

// The window's title on one line, cut with an ellipsis where the card is narrower than it: a long title
// never widens its column.
class ElidedTitleLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the layout make the label narrower than its text; the height stays
    // the label's own.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // The text is cut at each paint for the width of that moment, so `text()` keeps the full title
    // and a wider card shows more of it again.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QRect box = contentsRect();
        style()->drawItemText(&painter, box, Qt::AlignVCenter | Qt::AlignLeft, palette(), isEnabled(),
                              fontMetrics().elidedText(text(), Qt::ElideRight, box.width()),
                              foregroundRole());
    }
};

}  // namespace

WindowCardWidget::WindowCardWidget(ProjectBoardView& board, WindowDescriptor window, bool isCurrent,
                                   WindowActionsContent actionsContent, QWidget* parent)
    : QWidget(parent),
      board_(board),
      window_(std::move(window)),
      isCurrent_(isCurrent),
      actionsContent_(std::move(actionsContent)) {
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(7);
    icon_ = new QLabel(this);
    icon_->setFixedSize(16, 16);
    title_ = new ElidedTitleLabel(this);
    title_->setFont(qtFont(boardFont(BoardTextStyle::callout)));
    title_->setTextFormat(Qt::PlainText);
    symbol_ = new QLabel(this);
    symbol_->setFixedSize(10, 10);
    actionsButton_ = new BoardHoverDiscButton(board_, this);
    actionsButton_->setObjectName("windowActionsButton");
    actionsButton_->setFixedSize(actionsButtonSide, actionsButtonSide);
    // The button takes no keyboard focus, so pressing it does not move the focus off a card.
    actionsButton_->setFocusPolicy(Qt::NoFocus);
    actionsButton_->setToolTip(windowActionsHelp);
    QObject::connect(actionsButton_, &QToolButton::clicked, this, [this] { showActions(); });
    {
        // The tweens start at the present state, so a card rebuilt while it is highlighted does
        // not fade in from 0. They have to exist before the first `refresh`, which aims them.
        const WindowCardState state = windowCardState(window_, isCurrent_, cardContext(board_));
        highlight_ = new QtBoardTween(this, state.highlighted ? 1 : 0, [this] { update(); });
        keyboardFocus_ = new QtBoardTween(this, state.keyboardFocused ? 1 : 0, [this] { update(); });
        actionsOpacity_ =
            new QtBoardTween(this, windowActionsButtonVisible(window_.id, state, cardContext(board_)) ? 1 : 0,
                             [this] { actionsButton_->setOpacity(actionsOpacity_->value()); });
    }
    row->addWidget(icon_);
    row->addWidget(title_, 1);
    row->addWidget(symbol_);
    row->addWidget(actionsButton_);

    // Made after the labels and the button, the surface lies over them and receives the row's
    // pointer events. The button is raised above it at the end, or its clicks would land on the
    // surface.
    surface_ = new BoardPointerSurface(this);
    // Drags are reported in the coordinates of the enclosing board widget, so rows from different
    // lists can be compared. The frame is worked out at each call because scrolling moves the row;
    // outside a board widget the origin is 0, 0.
    const auto rowFrame = [this] {
        const ProjectBoardWidget* root = ProjectBoardWidget::containing(this);
        const QPoint origin = root ? surface_->mapTo(root, QPoint(0, 0)) : QPoint(0, 0);
        return Rect(origin.x(), origin.y(), surface_->width(), surface_->height());
    };
    BoardPointerTracker& tracker = surface_->tracker();
    tracker.onClick = [this] {
        if (focusable()) focusWindow();
    };
    tracker.onDrag = [this, rowFrame](Point point) {
        board_.dragAndDrop().dragWindowRow(window_.id, rowFrame(), point);
    };
    tracker.onDrop = [this, rowFrame](Point point) {
        // Copied: the drop may rebuild the list this card belongs to.
        const WindowDescriptor window = window_;
        board_.dragAndDrop().dropWindowRow(window, rowFrame(), point);
    };
    actionsButton_->raise();
    refresh();
}

bool WindowCardWidget::focusable() const {
    return windowCardState(window_, isCurrent_, cardContext(board_)).enabled;
}

// Can run at every board change: the tweens ignore a target they already have, and an open popover
// is left alone. One context serves the whole pass, so the parts agree with each other.
void WindowCardWidget::refresh() {
    const WindowCardContext context = cardContext(board_);
    const WindowCardState state = windowCardState(window_, isCurrent_, context);
    const WindowRowContent row = windowRowContent(window_, isCurrent_, state, context);
    const bool dark = board_.isDarkAppearance();
    // The object name follows the title, so it changes when the window is renamed, and two windows
    // with the same title share it.
    setObjectName(QString::fromStdString("windowCard:" + row.title));
    // A card that is not enabled accepts no keyboard focus, so Tab passes over it.
    setFocusPolicy(state.enabled ? Qt::StrongFocus : Qt::NoFocus);
    surface_->tracker().isEnabled = board_.dragAndDrop().rowDragEnabled();
    const std::string help = windowCardHelp(window_, isCurrent_, state.focused);
    // A window its layout could not place says why first.
    setToolTip(literalToolTip(
        QString::fromStdString(row.symbol == WindowRowSymbol::notLaidOut ? row.hint + "\n" + help : help)));
    setAccessibleName(QString::fromStdString(row.symbol == WindowRowSymbol::none
                                                 ? row.title
                                                 : row.title + ", " + windowRowSymbolLabel(row.symbol)));
    setAccessibleDescription(QString::fromStdString(row.hint));

    icon_->setPixmap(
        boardApplicationIcon(window_.bundleIdentifier, window_.processIdentifier, 16, dark).pixmap(16, 16));

    title_->setText(QString::fromStdString(row.title));
    const BoardPaletteRole titleRole =
        row.secondaryTitle ? BoardPaletteRole::secondary : BoardPaletteRole::primary;
    // `HexArgb` keeps the colour's alpha, which the default form of the name would drop.
    title_->setStyleSheet(
        QString("color: %1").arg(qtColor(boardColor(titleRole, dark)).name(QColor::HexArgb)));

    const QColor secondary = qtColor(boardColor(BoardPaletteRole::secondary, dark));
    if (const auto symbol = boardSymbolNamed(windowRowSymbolName(row.symbol))) {
        // The focused mark is drawn at half the size of the others, inside the same 10 by 10
        // label. With no symbol the label is hidden, which gives its width to the title.
        const int side = row.symbol == WindowRowSymbol::focused ? 5 : 10;
        symbol_->setPixmap(symbolPixmap(*symbol, secondary, side, devicePixelRatioF()));
        symbol_->setAccessibleName(QString::fromStdString(windowRowSymbolLabel(row.symbol)));
        symbol_->show();
    } else {
        symbol_->clear();
        symbol_->hide();
    }

    actionsButton_->setIcon(
        boardSymbolIcon(BoardSymbol::ellipsis, qtColor(boardColor(BoardPaletteRole::primary, dark))));
    actionsButton_->setIconSize(QSize(12, 12));
    actionsButton_->setEnabled(row.offersWindowActions);
    actionsButton_->setAccessibleName(QString::fromStdString(row.actionsLabel));
    // Hidden but keeping its place: drawn transparent rather than removed from the layout.
    const bool reduceMotion = board_.environment().reduceMotion;
    actionsOpacity_->animateTo(windowActionsButtonVisible(window_.id, state, context) ? 1 : 0,
                               boardHoverAnimation(reduceMotion));
    // `animateTo` returns without a report when the target is unchanged, as in the first refresh
    // of a new card, so the opacity is also set directly here.
    actionsButton_->setOpacity(actionsOpacity_->value());
    highlight_->animateTo(state.highlighted ? 1 : 0, boardHoverAnimation(reduceMotion));
    keyboardFocus_->animateTo(state.keyboardFocused ? 1 : 0, BoardAnimation::easeOut(0.15));

    // The effect is made at the first drag and then kept; after the drag this same path sets its
    // opacity back to that of a card at rest. The card owns the effect.
    auto* dragFade = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    const bool dragged = context.dragging == window_.id;
    if (dragged && dragFade == nullptr) {
        dragFade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(dragFade);
    }
    if (dragFade != nullptr) dragFade->setOpacity(windowCardLook(state, dark, dragged).opacity);
    syncPopover();
    update();
}

void WindowCardWidget::paintEvent(QPaintEvent*) {
    const WindowCardContext context = cardContext(board_);
    const WindowCardState state = windowCardState(window_, isCurrent_, context);
    // The looks at rest, highlighted and keyboard-focused, mixed by how far each change has come.
    const bool dark = board_.isDarkAppearance();
    // The flags are set by hand because the tweens, not the state, say how far the highlight and
    // the focus have come. The focus changes only the border: with highlight at 1 and focus at
    // 0.5, the border lies between `lit` and `ring` while the fill is that of `lit`.
    WindowCardState at = state;
    at.keyboardFocused = false;
    at.highlighted = false;
    // The last argument stays false even during a drag, since the graphics effect already fades
    // the whole card and the fade would otherwise count twice.
    const WindowCardLook rest = windowCardLook(at, dark, false);
    at.highlighted = true;
    const WindowCardLook lit = windowCardLook(at, dark, false);
    at.keyboardFocused = true;
    const WindowCardLook ring = windowCardLook(at, dark, false);
    const double highlight = highlight_->value();
    const double focus = keyboardFocus_->value();
    const BoardOutline under{interpolate(rest.border.color, lit.border.color, highlight),
                             interpolate(rest.border.lineWidth, lit.border.lineWidth, highlight)};
    const BoardOutline border{interpolate(under.color, ring.border.color, focus),
                              interpolate(under.lineWidth, ring.border.lineWidth, focus)};
    QPainter painter(this);
    paintRoundedCard(painter, QRectF(rect()), cardCornerRadius, interpolate(rest.fill, lit.fill, highlight),
                     border);
}

// Gives where each tween is heading rather than where it is, so the answer does not depend on the
// clock. The order is highlight, keyboard focus, actions button opacity.
std::array<double, 3> WindowCardWidget::animationTargets() const {
    return {highlight_->target(), keyboardFocus_->target(), actionsOpacity_->target()};
}

void WindowCardWidget::focusWindow() {
    board_.runtime().focusWindow(window_.id);
}

void WindowCardWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The surface is not in the layout, so it has to be fitted to the card by hand.
    surface_->setGeometry(rect());
}

void WindowCardWidget::keyPressEvent(QKeyEvent* event) {
    const bool activates =
        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    if (activates && focusable()) {
        focusWindow();
        event->accept();
        return;
    }
    // An ignored key goes on to the parent widget. That includes Return and Space on a card whose
    // window cannot be focused.
    event->ignore();
}

void WindowCardWidget::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    const WindowIdentifier id = window_.id;
    board_.update([id](ProjectBoardState& state) { state.focusedCard = id; });
}

void WindowCardWidget::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    const WindowIdentifier id = window_.id;
    board_.update([id](ProjectBoardState& state) {
        // Cleared only while it still names this window, so losing focus cannot erase an id that
        // another card has written.
        if (state.focusedCard == id) state.focusedCard.reset();
    });
}

void WindowCardWidget::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hover(true);
}

void WindowCardWidget::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hover(false);
}

// Neighbouring cards write the same field as the pointer crosses from one to the next, so the rule
// gets the present highlight together with this card's id and decides from both.
void WindowCardWidget::hover(bool entered) {
    const WindowIdentifier id = window_.id;
    const bool admits = board_.runtime().capabilityPolicy().get().admitsExplicitCommands;
    board_.update([&](ProjectBoardState& state) {
        state.highlightedWindow = windowCardHover(state.highlightedWindow, id, entered, admits);
    });
}

// Asked again at the click, since the board may have changed after the button was last enabled.
// Only the state is written here; `syncPopover` opens the popover at a refresh. The state names
// one window at a time, so naming this one makes another card close its own.
void WindowCardWidget::showActions() {
    if (!windowActionsAllowed(cardContext(board_))) return;
    const WindowIdentifier id = window_.id;
    board_.update([id](ProjectBoardState& state) { state.actionsWindow = id; });
}

namespace {

// A popup that Qt closes (a press outside, Escape) only hides: the board's name is cleared then, if it is
// still this window's.
class PopoverCloser final : public QObject {
public:
    PopoverCloser(QObject* parent, ProjectBoardView& board, WindowIdentifier window)
        : QObject(parent), board_(board), window_(window) {}
    // When the user dismisses the popup, Qt hides it, the name is cleared here, and the card's
    // next refresh finds itself not open and deletes the frame. Returning false lets the popup
    // handle each event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide)
            board_.update([this](ProjectBoardState& state) {
                // Another window may have been named before this popup hides, and that name has to
                // stay.
                if (state.actionsWindow == window_) state.actionsWindow.reset();
            });
        return false;
    }

private:
    ProjectBoardView& board_;
    WindowIdentifier window_;
};

}  // namespace

// The popover shows while the board names this window as `actionsWindow`, anchored at the actions button.
void WindowCardWidget::syncPopover() {
    // A card without a content function opens nothing, even when the board names its window.
    const bool open = board_.state().actionsWindow == window_.id && actionsContent_;
    if (!open) {
        if (popover_ != nullptr) {
            // The member is emptied before the hide, because hiding runs the closer, whose board
            // update may lead back here; that inner call then finds nothing left to close.
            // Deletion waits for the event loop in case the popup's own event is still running.
            QWidget* closing = std::exchange(popover_, nullptr);
            closing->hide();
            closing->deleteLater();
        }
        return;
    }
    // An open popover keeps its content through refreshes instead of being built again under the
    // user's pointer.
    if (popover_ != nullptr) return;
    // The frame has no parent, as a popup is a window of its own, so the card has to delete it in
    // its destructor.
    auto* frame = new QFrame(nullptr, Qt::Popup);
    frame->setObjectName("windowActionsPopover");
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    if (QWidget* content = actionsContent_(board_, window_)) layout->addWidget(content);
    popover_ = frame;
    // As a child of the frame, the closer goes with it, and the destructor finds it among the
    // frame's children.
    frame->installEventFilter(new PopoverCloser(frame, board_, window_.id));
    showPopupBeside(*frame, *actionsButton_, PopupSide::trailing);
}

WindowCardWidget::~WindowCardWidget() {
    if (popover_ == nullptr) return;
    // Closing with the card is not the user's dismissal: the board's name stays as it is.
    for (QObject* child : popover_->children())
        if (auto* closer = dynamic_cast<PopoverCloser*>(child)) popover_->removeEventFilter(closer);
    // Deleting a visible popup hides it first, which is why the closer had to be detached. With
    // the name kept, a new card for the same window opens the popover again in its first refresh,
    // so a rebuilt list does not lose it.
    delete popover_;
}

}  // namespace quorvane
