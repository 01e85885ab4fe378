/*
 * Builds a row of buttons whose pictures are redrawn as pixmaps while they animate. Changes in the
 * board or the model request a merged refresh(), which updates labels and enabled states and sends
 * tweens towards the new state; pointer events reach the same follow functions through
 * eventFilter(). Tween steps call a paint function, which reads the current tween values and hands
 * a fresh face to the button. Clicks go to the control bar model, and the row follows once a
 * change is reported back.
 */
#include "ui/board/BoardControlBarView.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <functional>

#include "ui/board/BoardButton.h"
#include "ui/board/BoardLayoutPickerView.h"
#include "ui/board/QtBoardTween.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// A button of the bar: the board's plain button look.
BoardButton* toolButton(ProjectBoardView& board, QWidget* parent) {
    auto* button = new BoardButton(&board, false, false, parent);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// An icon button's icon: the 16-point symbol with room to grow and glow on hover.
constexpr int kIconButtonIconSide = 20;

// An icon button: its symbol in a 26 × 28 frame that takes clicks over its whole rectangle.
BoardButton* iconButton(ProjectBoardView& board, QWidget* parent, const char* label, const char* help) {
    BoardButton* button = toolButton(board, parent);
    // The fixed size takes the place of BoardButton::sizeHint() in the layout, so padding around
    // the 20-point icon does not widen the row.
    button->setFixedSize(26, 28);
    button->setIconSize(QSize(kIconButtonIconSide, kIconButtonIconSide));
    button->setAccessibleName(QString::fromUtf8(label));
    button->setToolTip(QString::fromUtf8(help));
    return button;
}

// Turns and scales `painter` about `centre`.
void transformAbout(QPainter& painter, const QPointF& centre, double degrees, double scale) {
    // The painter applies the last call first to what is drawn: a point is moved so that the
    // centre lies at the origin, scaled, turned, then moved back. The change stays on the painter,
    // so callers wrap this in save() and restore().
    painter.translate(centre);
    painter.rotate(degrees);
    painter.scale(scale, scale);
    painter.translate(-centre);
}

// Draws `paint` (symbols into a box, in a colour) under the hover frame of its button: turned and scaled
// about the box's centre, faded, tinted towards red, over a glow of the primary colour.
void paintHovered(QPainter& painter, const QRectF& box, const BoardIconHoverFrame& frame, bool isDark,
                  const std::function<void(QPainter&, const QRectF&, const QColor&)>& paint) {
    const BoardColor primary = boardColor(BoardPaletteRole::primary, isDark);
    const BoardColor red = boardColor(BoardPaletteRole::destructive, isDark);
    painter.save();
    transformAbout(painter, box.center(), frame.rotationDegrees, frame.scale);
    if (frame.glowOpacity > 0) {
        // The glow: the symbol once more, a little larger, faint, under it.
        painter.save();
        // setOpacity() replaces the painter's value, so the old one is multiplied in to keep a
        // fade set by the caller: 0.5 from arrangeIcon() times a glow of 0.4 gives 0.2. The nested
        // save() keeps the glow's opacity and growth off the symbol drawn next.
        painter.setOpacity(painter.opacity() * frame.glowOpacity);
        // A factor of 1.25, so the 32-pixel box of hoverIcon() reaches 40, the full side of its
        // pixmap, when the hover itself does not scale.
        transformAbout(painter, box.center(), 0, 1 + 4.0 / 16);
        paint(painter, box, qtColor(primary.opacity(1)));
        painter.restore();
    }
    painter.setOpacity(painter.opacity() * std::clamp(frame.opacity, 0.0, 1.0));
    paint(painter, box, qtColor(interpolate(primary, red, frame.redAmount)));
    painter.restore();
}

// An icon button's face: its 16-point symbol painted at twice the size with room around it for the
// hover's growth and glow.
QPixmap hoverIcon(const BoardIconHoverFrame& frame, bool isDark,
                  const std::function<void(QPainter&, const QRectF&, const QColor&)>& paint) {
    QPixmap pixmap(2 * kIconButtonIconSide, 2 * kIconButtonIconSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // In doubled pixels the room on each side is 2 * (20 - 16) / 2 = 4, so the 32-pixel box spans
    // 4 to 36 of 40.
    const double margin = kIconButtonIconSide - 16;
    paintHovered(painter, QRectF(margin, margin, 32, 32), frame, isDark, paint);
    painter.end();
    return pixmap;
}

// The theme toggle's two layers: the moon (swapping to the filled moon while hovered) and the sun.
void paintThemeIcon(QPainter& painter, const QRectF& box, const QColor& ink,
                    const BoardToggleIconLook& look) {
    // Both moon symbols take their placement from look.first, so the outline and the filled moon
    // turn as one while their own opacities differ. A layer with no opacity left is skipped.
    const auto layer = [&](const BoardIconLayer& each, BoardSymbol symbol, double symbolOpacity) {
        if (each.opacity * symbolOpacity <= 0) return;
        painter.save();
        painter.setOpacity(painter.opacity() * each.opacity * symbolOpacity);
        transformAbout(painter, box.center(), each.rotationDegrees, each.scale);
        paintBoardSymbol(painter, symbol, box, ink);
        painter.restore();
    };
    layer(look.first, BoardSymbol::moon, look.firstSymbolOpacity);
    layer(look.first, BoardSymbol::moonFill, look.hoverSymbolOpacity);
    layer(look.second, BoardSymbol::sunMax, 1);
}

// The arrange icon on its way from the arrow (0) to the check mark (1): the arrow fades out while the
// check mark fades in, growing from 0.7 to full size unless motion is reduced. The arrow turns with its
// button's hover.
QPixmap arrangeIcon(double arranged, const BoardIconHoverFrame& hover, bool isDark, bool reduceMotion) {
    constexpr int side = 32;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double unit = side / 16.0;
    // paintHovered() multiplies its own opacity into this one, so the arrow fades with the
    // arrangement as well as with its hover. Its 12-point box becomes 24 pixels wide at (4.28,
    // 2.26).
    painter.setOpacity(std::clamp(1 - arranged, 0.0, 1.0));
    paintHovered(painter, QRectF((2 + 0.14) * unit, (2 - 0.87) * unit, 12 * unit, 12 * unit), hover, isDark,
                 [](QPainter& p, const QRectF& box, const QColor& ink) {
                     paintBoardSymbol(p, BoardSymbol::arrowClockwise, box, ink);
                 });
    painter.setOpacity(std::clamp(arranged, 0.0, 1.0));
    const double scale = reduceMotion ? 1 : interpolate(0.7, 1, arranged);
    // The box shrinks about the middle of the pixmap: at 0.7 it is 22.4 pixels wide with an offset
    // of 4.8 on both axes, at 1 it fills the 32. The check mark does not pass through
    // paintHovered(), so a hover leaves it still.
    const double checkSide = side * scale;
    paintBoardSymbol(painter, BoardSymbol::checkmark,
                     QRectF((side - checkSide) / 2, (side - checkSide) / 2, checkSide, checkSide),
                     qtColor(projectColor(ProjectColor::green, isDark)));
    painter.end();
    return pixmap;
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
    // Rounding up keeps fractional text widths from being cut off: titles of 38.2 and 51.4 give
    // ceil(16 + 6 + 51.4) = 74.
    return {std::ceil(16 + kPauseIconSpacing + titleWidth), std::max(16.0, std::ceil(metrics.height()))};
}

// The pause control's face: the pause bars morphing into the play triangle (`play` 0 → 1) in a 16-point
// box, then the titles "Pause" and "Resume" on top of each other, leading-aligned, cross-fading as
// `resumes` goes from 0 to 1; painted at twice the size.
QPixmap pauseIcon(double play, double resumes, const QFont& font, bool isDark) {
    const QSizeF size = pauseIconSize(font);
    QPixmap pixmap((size * 2).toSize());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are in the points of pauseIconSize(), while the pixmap holds twice
    // as many pixels each way.
    painter.scale(2, 2);
    QPainterPath path;
    // Under the default odd-even rule, places where two outlines overlap would turn into holes.
    path.setFillRule(Qt::WindingFill);
    const double top = (size.height() - 16) / 2;
    for (const auto& outline : boardPausePlayOutlines(Rect{{0, top}, {16, 16}}, play)) {
        // The first point is read unconditionally, so an outline has to have at least one.
        path.moveTo(outline[0].x, outline[0].y);
        for (std::size_t i = 1; i < outline.size(); ++i) path.lineTo(outline[i].x, outline[i].y);
        path.closeSubpath();
    }
    painter.fillPath(path, isDark ? QColor(Qt::white) : QColor::fromRgbF(0.15, 0.15, 0.15));
    painter.setFont(font);
    painter.setPen(qtColor(boardColor(BoardPaletteRole::primary, isDark)));
    const QRectF title(16 + kPauseIconSpacing, 0, size.width() - 16 - kPauseIconSpacing, size.height());
    // The two opacities add up to 1: at 0.25 the first title is drawn at 0.75 and the second at
    // 0.25.
    painter.setOpacity(std::clamp(1 - resumes, 0.0, 1.0));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, pauseTitle(false));
    painter.setOpacity(std::clamp(resumes, 0.0, 1.0));
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, pauseTitle(true));
    painter.end();
    return pixmap;
}

}  // namespace

// models must not be null: board_ and model_ are bound through models_, which has to stay declared
// before them because members are initialised in declaration order. The parameter is empty after
// the move, so the body reads models_.
BoardControlBarView::BoardControlBarView(std::shared_ptr<BoardControlSectionModels> models, QWidget* parent)
    : QWidget(parent),
      models_(std::move(models)),
      board_(models_->board),
      model_(models_->controlBar),
      refreshSoon_(this, [this] { refresh(); }) {
    // Set before the children are created, since pauseIconSize() below measures the font that
    // pause_ takes over from this widget.
    setFont(boardQtFont(13));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->setContentsMargins(0, 0, 0, 0);

    picker_ = new BoardLayoutPickerButton(models_->picker, this);
    row->addWidget(picker_);

    arrange_ = toolButton(board_, this);
    arrange_->setText(QString::fromUtf8(kArrangeWindowsNowTitle));
    arrange_->setAccessibleName(arrange_->text());
    arrange_->setIconSize(QSize(16, 16));
    QObject::connect(arrange_, &QAbstractButton::clicked, this, [this] { model_.arrange(); });
    // Starting at the present state keeps a board that opens arranged from playing the cross-fade.
    arranged_ = new QtBoardTween(this, board_.showsArrangementFeedback() ? 1 : 0, [this] { paintArrange(); });
    row->addWidget(arrange_);
    row->addStretch(1);
    row->addSpacing(8);

    pause_ = toolButton(board_, this);
    // The title is part of the painted face, not the button's text, so the icon size has to hold
    // both picture and word.
    pause_->setIconSize(pauseIconSize(pause_->font()).toSize());
    pause_->installEventFilter(this);
    QObject::connect(pause_, &QAbstractButton::clicked, this, [this] { model_.togglePause(); });
    const bool paused = model_.isPaused();
    const auto repaintPause = [this] { paintPause(); };
    pausePlay_ = new QtBoardTween(this, paused ? 1 : 0, repaintPause);
    pauseTitle_ = new QtBoardTween(this, paused ? 1 : 0, repaintPause);
    // Remembered so that the first followPause() does not report the initial state to pauseIcon_
    // as a change.
    pauseShownPaused_ = paused;
    row->addWidget(pause_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    row->addWidget(divider);

    theme_ = iconButton(board_, this, "", "");
    QObject::connect(theme_, &QAbstractButton::clicked, this, [this] { model_.toggleTheme(); });
    row->addWidget(theme_);
    settings_ = iconButton(board_, this, kBoardSettingsLabel, kBoardSettingsHelp);
    QObject::connect(settings_, &QAbstractButton::clicked, this, [this] { model_.openSettings(); });
    row->addWidget(settings_);
    quit_ = iconButton(board_, this, kQuitQuorvaneLabel, kQuitQuorvaneLabel);
    QObject::connect(quit_, &QAbstractButton::clicked, this, [this] { model_.quit(); });
    row->addWidget(quit_);

    const std::function<void()> repaintArrange = [this] { paintArrange(); };
    const std::function<void()> repaintIcons = [this] { paintIcons(); };
    // The paint functions and followIcons() address these by index, so reordering them would put
    // symbols on the wrong buttons. The pause control is left out because followPause() tracks its
    // hover with state of its own.
    const std::array<BoardButton*, 4> hoverable{arrange_, theme_, settings_, quit_};
    for (std::size_t i = 0; i < hoverable.size(); ++i) {
        hoverable[i]->installEventFilter(this);
        iconHovers_[i] = {hoverable[i], new QtBoardTween(this, 0, i == 0 ? repaintArrange : repaintIcons)};
    }
    themeSecond_ = new QtBoardTween(this, model_.themeToggle().showsSun ? 1 : 0, repaintIcons);
    themeSwap_ = new QtBoardTween(this, 0, repaintIcons);

    // Several changes within one event-loop turn lead to a single refresh(). connections_ is the
    // last member, so it is destroyed before refreshSoon_, which these callbacks use.
    connections_.push_back(board_.subscribe([this] { refreshSoon_.request(); }));
    connections_.push_back(model_.subscribe([this] { refreshSoon_.request(); }));
    // Paints the first faces. It has to come after the tweens are created, because paintArrange()
    // and paintIcons() dereference them.
    refresh();
}

BoardControlBarView::~BoardControlBarView() = default;

void BoardControlBarView::refresh() {
    picker_->refresh(board_.isDarkAppearance(), board_.environment().reduceMotion);

    // The arrow gives way to a green check mark while the layout counts as arranged.
    const bool arranged = board_.showsArrangementFeedback();
    // Enabled states are set before followPause() and followIcons() run below, because both count
    // a hover only on an enabled button.
    arrange_->setEnabled(model_.arrangeEnabled());
    arranged_->animateTo(arranged ? 1 : 0, BoardAnimation::easeInOut(0.2));
    arrange_->setAccessibleDescription(qt(model_.arrangeAccessibilityValue()));

    const BoardPauseControl pause = model_.pauseControl();
    pause_->setAccessibleName(qt(pause.title));
    pause_->setToolTip(qt(pause.help));
    pause_->setEnabled(model_.pauseEnabled());
    followPause();

    const BoardThemeToggle theme = model_.themeToggle();
    theme_->setAccessibleName(qt(theme.label));
    theme_->setToolTip(qt(theme.label));
    followIcons();
    // Painted directly as well, since a change of dark appearance or reduced motion can alter the
    // faces without giving a tween a new target.
    paintArrange();
    paintIcons();
}

BoardIconGesture BoardControlBarView::gestureOf(const BoardButton* button) const {
    if (button == arrange_) return BoardIconGesture::arrange;
    if (button == settings_) return BoardIconGesture::settings;
    if (button == quit_) return BoardIconGesture::quit;
    // What remains is the theme button, whose gesture depends on the symbol it shows.
    return model_.themeToggle().showsSun ? BoardIconGesture::sun : BoardIconGesture::moon;
}

void BoardControlBarView::followIcons() {
    const bool reduceMotion = board_.environment().reduceMotion;
    for (IconHover& icon : iconHovers_) {
        // An icon sees its button hovered only while the button is enabled.
        const bool hovered = icon.underPointer && icon.button->isEnabled();
        icon.hover->animateTo(hovered ? 1 : 0,
                              boardIconHoverLook(gestureOf(icon.button), hovered, reduceMotion).animation);
    }
    const bool showsSun = model_.themeToggle().showsSun;
    // The theme button follows its hover twice: iconHovers_[1] moves the whole icon in the loop
    // above, and themeSwap_ exchanges the outline for the filled moon. Both use the same
    // condition, so they change direction together.
    const bool themeHovered = iconHovers_[1].underPointer && theme_->isEnabled();
    const BoardToggleIconLook look = boardToggleIconLook(showsSun, themeHovered, true, 0, reduceMotion);
    themeSecond_->animateTo(showsSun ? 1 : 0, look.toggleAnimation);
    themeSwap_->animateTo(themeHovered ? 1 : 0, look.swapAnimation);
}

void BoardControlBarView::paintArrange() {
    const bool reduceMotion = board_.environment().reduceMotion;
    // The hover and the arranged_ cross-fade are separate tweens, so one may be midway while the
    // other moves; the face combines their current values.
    const BoardIconHoverFrame hover =
        boardIconHoverFrame(BoardIconGesture::arrange, iconHovers_[0].hover->value(), reduceMotion);
    arrange_->setFace(arrangeIcon(arranged_->value(), hover, board_.isDarkAppearance(), reduceMotion));
}

// A step of one tween redraws the theme, settings and quit faces together. Since setFace() asks
// for no new layout when a face replaces a face, the row stays put meanwhile.
void BoardControlBarView::paintIcons() {
    const bool isDark = board_.isDarkAppearance();
    const bool reduceMotion = board_.environment().reduceMotion;
    const auto frameOf = [&](const IconHover& icon) {
        return boardIconHoverFrame(gestureOf(icon.button), icon.hover->value(), reduceMotion);
    };
    // Takes the tween values rather than the model's state, so moon and sun are drawn midway
    // through a toggle. gestureOf() in contrast switches to the new symbol's gesture at once.
    const BoardToggleIconLook toggle =
        boardToggleIconFrame(themeSecond_->value(), themeSwap_->value(), true, 0, reduceMotion);
    theme_->setFace(hoverIcon(frameOf(iconHovers_[1]), isDark,
                              [&](QPainter& painter, const QRectF& box, const QColor& ink) {
                                  paintThemeIcon(painter, box, ink, toggle);
                              }));
    const auto symbolIcon = [&](const IconHover& icon, BoardSymbol symbol) {
        icon.button->setFace(
            hoverIcon(frameOf(icon), isDark, [symbol](QPainter& p, const QRectF& box, const QColor& ink) {
                paintBoardSymbol(p, symbol, box, ink);
            }));
    };
    symbolIcon(iconHovers_[2], BoardSymbol::gearshape);
    symbolIcon(iconHovers_[3], BoardSymbol::power);
}

const QtBoardTween& BoardControlBarView::iconHover(const BoardButton* button) const {
    for (const IconHover& icon : iconHovers_) {
        if (icon.button == button) return *icon.hover;
    }
    // The function returns a reference and needs some tween to refer to, so an unlisted button,
    // such as the pause control, gets the arrange icon's.
    return *iconHovers_[0].hover;
}

// Watches the buttons without taking their events: the base class returns false, so BoardButton
// still runs its own hover response afterwards.
bool BoardControlBarView::eventFilter(QObject* watched, QEvent* event) {
    const bool enter = event->type() == QEvent::Enter;
    if (enter || event->type() == QEvent::Leave) {
        if (watched == pause_) {
            pauseUnderPointer_ = enter;
            followPause();
        }
        for (IconHover& icon : iconHovers_) {
            if (watched != icon.button) continue;
            // Records where the pointer is and leaves the enabled test to followIcons(), so a
            // button that is enabled under a resting pointer can light up without another Enter.
            icon.underPointer = enter;
            followIcons();
        }
    } else if (event->type() == QEvent::EnabledChange && watched == arrange_) {
        // No Enter or Leave comes when arrange_ is enabled or disabled beneath a still pointer, so
        // its hover is worked out again here. The setEnabled() call in refresh() leads here when
        // it changes the state.
        followIcons();
    }
    return QWidget::eventFilter(watched, event);
}

// The icon follows the shown state (a hover previews the other one), the title the pause itself.
void BoardControlBarView::followPause() {
    const bool paused = model_.isPaused();
    const bool hovered = pauseUnderPointer_ && pause_->isEnabled();
    // pauseIcon_ is told of changes, not of repeated states, so the values seen last time are
    // compared here and stored afterwards. When both differ, the hover is reported first.
    if (hovered != pauseHovered_) pauseIcon_.hoverChanged(hovered, paused);
    if (paused != pauseShownPaused_) pauseIcon_.pausedChanged(paused, hovered);
    pauseHovered_ = hovered;
    pauseShownPaused_ = paused;
    // Icon and title may head different ways: hovering a running control can send the icon to 1,
    // the play triangle, while the title's target stays 0 until isPaused() turns true.
    pausePlay_->animateTo(pauseIcon_.showsPlay(paused) ? 1 : 0,
                          boardPausePlayAnimation(board_.environment().reduceMotion));
    pauseTitle_->animateTo(paused ? 1 : 0, BoardAnimation::easeInOut(0.18));
    paintPause();
}

void BoardControlBarView::paintPause() {
    // Uses the pause button's font, the one the constructor measured for the icon size, so the
    // pixmap has exactly twice that size and is not distorted when drawn.
    pause_->setFace(
        pauseIcon(pausePlay_->value(), pauseTitle_->value(), pause_->font(), board_.isDarkAppearance()));
}

// Gives the end of the animation, which is known as soon as followPause() has run, while the
// tween's value may still be on its way.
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
