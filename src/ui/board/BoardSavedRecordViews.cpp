/*
 * Shows a project's disconnected window records and lets the user forget them one at a time or all
 * together. The list asks the model for its rows in sync() and rebuilds the row views only when
 * they differ from those shown. Clicks go straight to the model and change nothing in the widgets
 * themselves; the result appears at the next sync() or refresh(). All three widgets hold the model
 * by reference, so it must outlive them.
 */
#include "ui/board/BoardSavedRecordViews.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include "ui/LiteralText.h"
#include "ui/board/BoardApplicationIcons.h"
#include "ui/board/BoardQtLook.h"

namespace quorvane {
namespace {

QString recordText(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

BoardSavedRecordRowView::BoardSavedRecordRowView(BoardSavedRecordsModel& model, BoardSavedRecordRow row,
                                                 QIcon applicationIcon, QWidget* parent)
    : QWidget(parent), model_(model), row_(std::move(row)) {
    setToolTip(literalToolTip(recordText(row_.help())));
    auto* stack = new QHBoxLayout(this);
    stack->setSpacing(7);
    stack->setContentsMargins(8, 4, 8, 4);

    auto* icon = new QLabel;
    icon->setPixmap(applicationIcon.pixmap(16, 16));
    icon->setFixedSize(16, 16);
    // The effect fades the icon alone; setGraphicsEffect() hands its ownership to the label.
    auto* faded = new QGraphicsOpacityEffect(icon);
    faded->setOpacity(0.5);
    icon->setGraphicsEffect(faded);
    stack->addWidget(icon);

    auto* title = new QLabel;
    title->setTextFormat(Qt::PlainText);
    title->setFont(boardQtFont(12));
    title->setForegroundRole(QPalette::PlaceholderText);
    // The title is cut to 180 pixels using the label's own metrics, so the font must be set before
    // this line. The full row text remains in the tooltip's hands through help().
    title->setText(title->fontMetrics().elidedText(recordText(row_.title), Qt::ElideRight, 180));
    stack->addWidget(title);

    auto* mark = new QLabel(QStringLiteral("\u2197"));
    mark->setFont(boardQtFont(10));
    mark->setAccessibleName(QString::fromUtf8(kDisconnectedLabel));
    stack->addWidget(mark);
    stack->addStretch(1);

    forget_ = new QToolButton;
    forget_->setAutoRaise(true);
    forget_->setFixedSize(24, 24);
    forget_->setText(QStringLiteral("\u2716"));
    forget_->setToolTip(QString::fromUtf8(kForgetSavedWindowHelp));
    forget_->setAccessibleName(recordText(row_.forgetAccessibilityLabel()));
    QObject::connect(forget_, &QToolButton::clicked, this, [this] { model_.forget({row_.id}, false); });
    stack->addWidget(forget_);
    // Needs forget_ to exist, so it comes last; it gives the button its first enabled state.
    refresh();
}

void BoardSavedRecordRowView::refresh() {
    forget_->setEnabled(model_.canForget());
}

void BoardSavedRecordRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    // Taking the palette's text colour at a very low alpha tints the row faintly in both light and
    // dark palettes.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.025f);
    painter.fillPath(shape, fill);
}

BoardSavedRecordList::BoardSavedRecordList(BoardSavedRecordsModel& model, ProjectID project, bool dark,
                                           QWidget* parent)
    : QWidget(parent), model_(model), project_(std::move(project)), dark_(dark) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(6);
    sync();
}

// Call this after the records or the ability to forget may have changed. With unchanged records
// the existing views stay, so repeated calls are cheap.
void BoardSavedRecordList::sync() {
    std::vector<BoardSavedRecordRow> rows = model_.rows(project_);
    if (rows != shown_) {
        for (auto* view : views_) {
            // deleteLater() keeps a view alive until control is back in the event loop, which
            // matters if a rebuild is reached from that row's own click. Hiding it first takes it
            // out of the layout's spacing at once.
            view->hide();
            view->deleteLater();
        }
        views_.clear();
        for (const auto& row : rows) {
            auto* view = new BoardSavedRecordRowView(
                model_, row, boardApplicationIcon(row.bundleIdentifier, std::nullopt, 16, dark_), this);
            column_->addWidget(view);
            views_.push_back(view);
        }
        // The move must follow the loop, which still reads the rows.
        shown_ = std::move(rows);
    }
    // Runs even without a rebuild, because canForget() can change while the records stay the same.
    for (auto* view : views_) view->refresh();
    // An empty list hides itself so that it takes no room in the tile.
    setVisible(!views_.empty());
}

BoardForgetAllButton::BoardForgetAllButton(BoardSavedRecordsModel& model, ProjectID project, QWidget* parent)
    : QPushButton(parent), model_(model), project_(std::move(project)) {
    setFont(boardQtFont(11, BoardFontWeight::medium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QString::fromUtf8(kForgetDisconnectedWindowsHelp));
    setAccessibleName(QString::fromUtf8(kForgetDisconnectedWindowsTitle));
    QObject::connect(this, &QPushButton::clicked, this, [this] { model_.forgetAll(project_); });
    refresh();
}

void BoardForgetAllButton::refresh() {
    // Wrapping the symbol in a string_view compares its characters; comparing a plain char pointer
    // would compare addresses.
    const bool forgettingAll = std::string_view(model_.forgetAllSymbol()) == "hourglass";
    setText((forgettingAll ? QStringLiteral("\u231B ") : QStringLiteral("\u2297 ")) +
            QString::fromUtf8(kForgetDisconnectedWindowsTitle));
    setEnabled(model_.canForget());
}

}  // namespace quorvane
