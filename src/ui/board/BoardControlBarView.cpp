#include "ui/board/BoardControlBarView.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "ui/board/BoardLayoutPickerView.h"
#include "ui/board/QtBoardTween.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QToolButton* toolButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// An icon button: its symbol in a 26 × 28 frame that takes clicks over its whole rectangle.
QToolButton* iconButton(QWidget* parent, const char* label, const char* help) {
    QToolButton* button = toolButton(parent);
    button->setFixedSize(26, 28);
    button->setIconSize(QSize(16, 16));
    button->setAccessibleName(QString::fromUtf8(label));
    button->setToolTip(QString::fromUtf8(help));
    return button;
}

// The arrange icon on its way from the arrow (0) to the check mark (1): the arrow fades out while the
// check mark fades in, growing from 0.7 to full size unless motion is reduced.
QIcon arrangeIcon(double arranged, const QColor& ink, const QColor& check, bool reduceMotion) {
    constexpr int side = 32;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = side / 16.0;
    painter.setOpacity(std::clamp(1 - arranged, 0.0, 1.0));
    paintBoardSymbol(painter, BoardSymbol::arrowClockwise,
                     QRectF((2 + 0.14) * unit, (2 - 0.87) * unit, 12 * unit, 12 * unit), ink);
    painter.setOpacity(std::clamp(arranged, 0.0, 1.0));
    const double scale = reduceMotion ? 1 : interpolate(0.7, 1, arranged);
    const double checkSide = side * scale;
    paintBoardSymbol(painter, BoardSymbol::checkmark,
                     QRectF((side - checkSide) / 2, (side - checkSide) / 2, checkSide, checkSide), check);
    painter.end();
    return QIcon(pixmap);
}

constexpr double kPauseIconSpacing = 6;

QString pauseTitle(bool isPaused) {
    return QString::fromStdString(boardPauseControl(isPaused).title);
}

// The 16-point icon, the spacing and the longer title: the control keeps the width of the longer word.
QSizeF pauseIconSize(const QFont& font) {
    const QFontMetricsF metrics(font);
    const double titleWidth =
        std::max(metrics.horizontalAdvance(pauseTitle(false)), metrics.horizontalAdvance(pauseTitle(true)));
    return {std::ceil(16 + kPauseIconSpacing + titleWidth), std::max(16.0, std::ceil(metrics.height()))};
}

// The pause control's face: the pause bars morphing into the play triangle (`play` 0 → 1) in a 16-point
// box, then the titles "Pause" and "Resume" on top of each other, leading-aligned, cross-fading as
// `resumes` goes from 0 to 1; painted at twice the size.
QIcon pauseIcon(double play, double resumes, const QFont& font, bool isDark) {
    const QSizeF size = pauseIconSize(font);
    QPixmap pixmap((size * 2).toSize());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(2, 2);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const double top = (size.height() - 16) / 2;
    for (const auto& outline : boardPausePlayOutlines(Rect{{0, top}, {16, 16}}, play)) {
        path.moveTo(outline[0].x, outline[0].y);
        for (std::size_t i = 1; i < outline.size(); ++i) path.lineTo(outline[i].x, outline[i].y);
        path.closeSubpath();
    }
    painter.fillPath(path, isDark ? QColor(Qt::white) : QColor::fromRgbF(0.15, 0.15, 0.15));
    painter.setFont(font);
    painter.setPen(qtColor(boardColor(BoardPaletteRole::primary, isDark)));
    const QRectF title(16 + kPauseIconSpacing, 0, size.width() - 16 - kPauseIconSpacing, size.height());
    painter.setOpacity(std::clamp(1 - resumes, 0.0, 1.0));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, pauseTitle(false));
    painter.setOpacity(std::clamp(resumes, 0.0, 1.0));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, pauseTitle(true));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

BoardControlBarView::BoardControlBarView(std::shared_ptr<BoardControlSectionModels> models, QWidget* parent)
    : QWidget(parent),
      models_(std::move(models)),
      board_(models_->board),
      model_(models_->controlBar),
      refreshSoon_(this, [this] { refresh(); }) {
    setFont(boardQtFont(13));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->setContentsMargins(0, 0, 0, 0);

    picker_ = new BoardLayoutPickerButton(models_->picker, this);
    row->addWidget(picker_);

    arrange_ = toolButton(this);
    arrange_->setText(QString::fromUtf8(kArrangeWindowsNowTitle));
    arrange_->setAccessibleName(arrange_->text());
    arrange_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    arrange_->setIconSize(QSize(16, 16));
    QObject::connect(arrange_, &QToolButton::clicked, this, [this] { model_.arrange(); });
    arranged_ = new QtBoardTween(this, board_.showsArrangementFeedback() ? 1 : 0, [this] {
        const bool isDark = board_.isDarkAppearance();
        arrange_->setIcon(arrangeIcon(
            arranged_->value(), qtColor(boardColor(BoardPaletteRole::primary, isDark)),
            qtColor(projectColor(ProjectColor::green, isDark)), board_.environment().reduceMotion));
    });
    row->addWidget(arrange_);
    row->addStretch(1);
    row->addSpacing(8);

    pause_ = toolButton(this);
    pause_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    pause_->setIconSize(pauseIconSize(pause_->font()).toSize());
    pause_->installEventFilter(this);
    QObject::connect(pause_, &QToolButton::clicked, this, [this] { model_.togglePause(); });
    const bool paused = model_.isPaused();
    const auto repaintPause = [this] { paintPause(); };
    pausePlay_ = new QtBoardTween(this, paused ? 1 : 0, repaintPause);
    pauseTitle_ = new QtBoardTween(this, paused ? 1 : 0, repaintPause);
    pauseShownPaused_ = paused;
    row->addWidget(pause_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    row->addWidget(divider);

    theme_ = iconButton(this, "", "");
    QObject::connect(theme_, &QToolButton::clicked, this, [this] { model_.toggleTheme(); });
    row->addWidget(theme_);
    settings_ = iconButton(this, kBoardSettingsLabel, kBoardSettingsHelp);
    QObject::connect(settings_, &QToolButton::clicked, this, [this] { model_.openSettings(); });
    row->addWidget(settings_);
    quit_ = iconButton(this, kQuitQuorvaneLabel, kQuitQuorvaneLabel);
    QObject::connect(quit_, &QToolButton::clicked, this, [this] { model_.quit(); });
    row->addWidget(quit_);

    connections_.push_back(board_.subscribe([this] { refreshSoon_.request(); }));
    connections_.push_back(model_.subscribe([this] { refreshSoon_.request(); }));
    refresh();
}

BoardControlBarView::~BoardControlBarView() = default;

void BoardControlBarView::refresh() {
    const bool isDark = board_.isDarkAppearance();
    const QColor ink = qtColor(boardColor(BoardPaletteRole::primary, isDark));
    picker_->refresh(isDark);

    // The arrow gives way to a green check mark while the layout counts as arranged.
    const bool arranged = board_.showsArrangementFeedback();
    arrange_->setEnabled(model_.arrangeEnabled());
    arranged_->animateTo(arranged ? 1 : 0, BoardAnimation::easeInOut(0.2));
    arrange_->setIcon(arrangeIcon(arranged_->value(), ink, qtColor(projectColor(ProjectColor::green, isDark)),
                                  board_.environment().reduceMotion));
    arrange_->setAccessibleDescription(qt(model_.arrangeAccessibilityValue()));

    const BoardPauseControl pause = model_.pauseControl();
    pause_->setText(qt(pause.title));
    pause_->setAccessibleName(qt(pause.title));
    pause_->setToolTip(qt(pause.help));
    pause_->setEnabled(model_.pauseEnabled());
    followPause();

    const BoardThemeToggle theme = model_.themeToggle();
    theme_->setIcon(boardSymbolIcon(theme.showsSun ? "sun.max" : "moon.fill", ink));
    theme_->setAccessibleName(qt(theme.label));
    theme_->setToolTip(qt(theme.label));
    settings_->setIcon(boardSymbolIcon("gearshape", ink));
    quit_->setIcon(boardSymbolIcon("power", ink));
}

bool BoardControlBarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pause_ && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        pauseUnderPointer_ = event->type() == QEvent::Enter;
        followPause();
    }
    return QWidget::eventFilter(watched, event);
}

// The icon follows the shown state (a hover previews the other one), the title the pause itself.
void BoardControlBarView::followPause() {
    const bool paused = model_.isPaused();
    const bool hovered = pauseUnderPointer_ && pause_->isEnabled();
    if (hovered != pauseHovered_) pauseIcon_.hoverChanged(hovered, paused);
    if (paused != pauseShownPaused_) pauseIcon_.pausedChanged(paused, hovered);
    pauseHovered_ = hovered;
    pauseShownPaused_ = paused;
    pausePlay_->animateTo(pauseIcon_.showsPlay(paused) ? 1 : 0,
                          boardPausePlayAnimation(board_.environment().reduceMotion));
    pauseTitle_->animateTo(paused ? 1 : 0, BoardAnimation::easeInOut(0.18));
    paintPause();
}

void BoardControlBarView::paintPause() {
    pause_->setIcon(
        pauseIcon(pausePlay_->value(), pauseTitle_->value(), pause_->font(), board_.isDarkAppearance()));
}

double BoardControlBarView::pausePlayTarget() const {
    return pausePlay_->target();
}

double BoardControlBarView::pauseTitleTarget() const {
    return pauseTitle_->target();
}

double BoardControlBarView::arrangedTarget() const {
    return arranged_->target();
}

}  // namespace quorvane
