/*
 * Shows the active layout preset as a button with icon, name and chevron, and opens a popup list
 * to choose another. Clicks, keys, hover and focus all go to the shared picker model, and nothing
 * here changes the selection itself. The button's refresh reads the model back, opens or hides the
 * popup to match, and passes the refresh on to the rows. Tweens fade the names and the row
 * highlights, while a timer repaints the icon's sheen.
 */
#include "ui/board/BoardLayoutPickerView.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/QtPopupPlacement.h"
#include "ui/board/BoardQtLook.h"
#include "ui/board/LayoutPresetIcon.h"
#include "ui/board/QtBoardTween.h"

namespace quorvane {
namespace {

QString nameOf(LayoutPreset preset) {
    // Reads up to the terminating null, so the display name must be null-terminated.
    return QString::fromUtf8(layoutPresetDisplayName(preset).data());
}

// The sheen's sweep, from its reset to the far side.
constexpr double kGlimmerSweepSeconds = 0.01 + 1.6;

// White on the dark board, a dark grey on the light one.
QColor iconInk(bool isDark) {
    return isDark ? QColor(Qt::white) : QColor::fromRgbF(0.15f, 0.15f, 0.15f);
}

// Callers use the result as an array index unchecked, so the preset must be one of
// kLayoutPresetsInOrder; any other gives the list's length.
std::size_t indexOf(LayoutPreset preset) {
    return static_cast<std::size_t>(
        std::find(kLayoutPresetsInOrder.begin(), kLayoutPresetsInOrder.end(), preset) -
        kLayoutPresetsInOrder.begin());
}

// One preset of the popover: check mark, icon and name on a background rounded by its place in the list.
class PickerRow : public QAbstractButton {
public:
    PickerRow(BoardLayoutPickerModel& model, LayoutPreset preset, QWidget* parent)
        : QAbstractButton(parent), model_(model), preset_(preset) {
        setText(nameOf(preset));
        setAccessibleName(text());
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(this, &QAbstractButton::clicked, this, [this] { model_.click(preset_); });
        // Starting at the model's present state lets a row that is already highlighted appear so,
        // without fading in.
        highlight_ = new QtBoardTween(this, model_.highlighted() == preset_ ? 1 : 0, [this] { update(); });
    }

    void refresh(bool isDark, bool reduceMotion) {
        isDark_ = isDark;
        setAccessibleDescription(QString::fromUtf8(model_.rowAccessibilityValue(preset_).data()));
        highlight_->animateTo(model_.highlighted() == preset_ ? 1 : 0,
                              layoutPickerHighlightAnimation(reduceMotion));
        update();
    }

    const QtBoardTween& highlight() const { return *highlight_; }

    // The 14 points are the 7 above and 7 below that paintEvent leaves around the content.
    QSize sizeHint() const override { return {198, QFontMetrics(font()).height() + 14}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const double highlight = std::clamp(highlight_->value(), 0.0, 1.0); highlight > 0) {
            const LayoutPickerRowCorners corners = layoutPickerRowCorners(preset_);
            const QRectF box(rect());
            // Built from two rounded halves and a plain rectangle that fills the rounded corners
            // where the halves meet. For a row 30 high with corners 8 and 4, the halves are 0 to
            // 15 and 15 to 30, and the rectangle spans 8 to 26.
            QPainterPath shape;
            // Uneven corners: the top pair and the bottom pair each have their own radius.
            shape.addRoundedRect(box.adjusted(0, 0, 0, -box.height() / 2), corners.top, corners.top);
            shape.addRoundedRect(box.adjusted(0, box.height() / 2, 0, 0), corners.bottom, corners.bottom);
            shape.addRect(box.adjusted(0, corners.top, 0, -corners.bottom));
            // The pieces overlap, and the default odd-even rule would leave holes there. The rule
            // must be set before simplified() merges them into one outline.
            shape.setFillRule(Qt::WindingFill);
            painter.fillPath(
                shape.simplified(),
                qtColor(boardColor(BoardPaletteRole::primary, isDark_).opacity(0.12 * highlight)));
        }
        const QRect content = rect().adjusted(10, 7, -10, -7);
        painter.setPen(qtColor(boardColor(BoardPaletteRole::primary, isDark_)));
        // The check mark depends on the exact text of the accessibility value; a change of that
        // wording in the model has to be made here too.
        const bool active = model_.rowAccessibilityValue(preset_) == "Selected";
        if (active)
            painter.drawText(QRect(content.left(), content.top(), 12, content.height()), Qt::AlignCenter,
                             "\u2713");
        const QImage icon = layoutPresetIconImage(preset_, 16, iconInk(isDark_), devicePixelRatioF());
        // Columns from the content's left edge: the check mark takes 0 to 12, the icon 21 to 37,
        // and the name starts at 43. The name stays in line whether or not the mark is drawn.
        painter.drawImage(QPointF(content.left() + 21, content.center().y() - 8), icon);
        painter.drawText(content.adjusted(21 + 16 + 6, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
    void enterEvent(QEnterEvent* event) override {
        model_.hover(preset_);
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override {
        model_.unhover(preset_);
        QAbstractButton::leaveEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        // Focus can reach a row while the model is closed; it must not set a highlight then.
        if (model_.isOpen()) model_.focus(preset_);
        QAbstractButton::focusInEvent(event);
    }

private:
    BoardLayoutPickerModel& model_;
    LayoutPreset preset_;
    bool isDark_ = false;
    // 0 clear, 1 the highlight's full fill.
    QtBoardTween* highlight_ = nullptr;
};

}  // namespace

// As a popup window it closes by itself on a press outside, without asking the model; hideEvent
// tells the model afterwards.
BoardLayoutPickerPopover::BoardLayoutPickerPopover(BoardLayoutPickerModel& model, QWidget* parent)
    : QFrame(parent, Qt::Popup), model_(model) {
    setFixedWidth(210);
    setFont(boardQtFont(13));
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(2);
    stack->setContentsMargins(6, 6, 6, 6);
    for (LayoutPreset preset : kLayoutPresetsInOrder) {
        auto* row = new PickerRow(model_, preset, this);
        // Every entry of rows_ is a PickerRow, which the static casts in rowHighlight and refresh
        // rely on.
        rows_[indexOf(preset)] = row;
        stack->addWidget(row);
    }
}

QAbstractButton* BoardLayoutPickerPopover::row(LayoutPreset preset) const {
    return rows_[indexOf(preset)];
}

const QtBoardTween& BoardLayoutPickerPopover::rowHighlight(LayoutPreset preset) const {
    return static_cast<const PickerRow*>(row(preset))->highlight();
}

void BoardLayoutPickerPopover::refresh(bool isDark, bool reduceMotion) {
    for (QAbstractButton* row : rows_) static_cast<PickerRow*>(row)->refresh(isDark, reduceMotion);
    // Moves the keyboard focus after the model's highlight. The row's focusInEvent then reports
    // the same preset back to the model, so the two agree.
    if (const auto focused = model_.highlighted(); focused && isVisible()) row(*focused)->setFocus();
}

void BoardLayoutPickerPopover::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
            model_.key(LayoutPickerKey::up);
            break;
        case Qt::Key_Down:
            model_.key(LayoutPickerKey::down);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            model_.key(LayoutPickerKey::returnKey);
            break;
        case Qt::Key_Escape:
            model_.key(LayoutPickerKey::escape);
            break;
        default:
            QFrame::keyPressEvent(event);
            return;
    }
    // Only the keys handled above are accepted here; the default case leaves the decision to the
    // base class.
    event->accept();
}

void BoardLayoutPickerPopover::hideEvent(QHideEvent* event) {
    // Also a dismissal by a press outside: the board's state follows.
    if (model_.isOpen() || model_.highlighted()) model_.closed();
    QFrame::hideEvent(event);
}

BoardLayoutPickerButton::BoardLayoutPickerButton(BoardLayoutPickerModel& model, QWidget* parent)
    : QAbstractButton(parent), model_(model), popover_(new BoardLayoutPickerPopover(model, this)) {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // The active preset's name starts fully opaque and the others clear, so the first paint
        // shows no cross-fade.
        names_[i] = new QtBoardTween(this, model_.activePreset() == kLayoutPresetsInOrder[i] ? 1 : 0,
                                     [this] { update(); });
    }
    setAccessibleName(QString::fromUtf8(kWindowLayoutAccessibilityLabel));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    glimmerTimer_.setInterval(16);
    QObject::connect(&glimmerTimer_, &QTimer::timeout, this, [this] {
        // Repaints about every 16 milliseconds until the sweep's 1.61 seconds are over, then
        // stops, so an idle button costs no repaints. The update after the stop draws the end
        // state.
        if (QtTweenDriver::now() - glimmerChanged_ > kGlimmerSweepSeconds) glimmerTimer_.stop();
        update();
    });
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { model_.toggle(); });
}

const QtBoardTween& BoardLayoutPickerButton::nameOpacity(LayoutPreset preset) const {
    return *names_[indexOf(preset)];
}

double BoardLayoutPickerButton::glimmerPhase() const {
    return boardGlimmerPhase(glimmerActive_, QtTweenDriver::now() - glimmerChanged_);
}

void BoardLayoutPickerButton::enterEvent(QEnterEvent* event) {
    underPointer_ = true;
    followGlimmer();
    QAbstractButton::enterEvent(event);
}

void BoardLayoutPickerButton::leaveEvent(QEvent* event) {
    underPointer_ = false;
    followGlimmer();
    QAbstractButton::leaveEvent(event);
}

void BoardLayoutPickerButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) followGlimmer();
    QAbstractButton::changeEvent(event);
}

// Restarts the sheen's clock only when the active state really flips. refresh() calls this each
// time, and without the early return every refresh would start the sweep again. The timer also
// runs after a switch to inactive, for as long as a sweep.
void BoardLayoutPickerButton::followGlimmer() {
    const bool active = underPointer_ && isEnabled() && !reduceMotion_;
    if (active == glimmerActive_) return;
    glimmerActive_ = active;
    glimmerChanged_ = QtTweenDriver::now();
    glimmerTimer_.start();
    update();
}

// Draws the icon, then a sheen made in an image of its own so that it can be cut to the icon's
// shape before it reaches the button.
void BoardLayoutPickerButton::paintIcon(QPainter& painter, const QPointF& at) {
    const QImage icon =
        layoutPresetIconImage(model_.activePreset(), 16, iconInk(isDark_), devicePixelRatioF());
    const BoardGlimmerLook look = boardGlimmerLook(isDark_, glimmerActive_);
    painter.save();
    painter.setOpacity(look.contentOpacity);
    painter.drawImage(at, icon);
    if (look.layerOpacity > 0) {
        // The band of the sheen, turned and placed at the phase, kept only where the icon is drawn.
        QImage sheen(icon.size(), QImage::Format_ARGB32_Premultiplied);
        // Matching the icon's pixel ratio lets the drawing below use the same 16-point coordinates
        // on dense screens.
        sheen.setDevicePixelRatio(icon.devicePixelRatio());
        sheen.fill(Qt::transparent);
        QPainter band(&sheen);
        band.setRenderHint(QPainter::Antialiasing);
        const double side = 16;
        const double width = std::max(look.minimumBandWidth, side * look.bandWidthFactor);
        QLinearGradient gradient(-width / 2, 0, width / 2, 0);
        for (const auto& [location, opacity] : look.stops) {
            QColor colour = look.whiteSheen ? QColor(Qt::white) : QColor(Qt::black);
            colour.setAlphaF(static_cast<float>(opacity));
            gradient.setColorAt(location, colour);
        }
        // The phase moves the band's centre across the icon: 0 puts it on the left edge, 0.5 at 8
        // points in the middle, 1 on the right edge.
        band.translate(side * glimmerPhase(), side * 0.5);
        band.rotate(look.bandRotationDegrees);
        // Three times the icon's height, so the turned band still reaches past the top and bottom.
        band.fillRect(QRectF(-width / 2, -1.5 * side, width, 3 * side), gradient);
        // The icon must cut the sheen unturned and in place, so the band's shift and rotation are
        // dropped first. DestinationIn then keeps the sheen only in proportion to the icon's
        // alpha.
        band.resetTransform();
        band.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        band.drawImage(QPointF(0, 0), icon);
        // Painting on the image has to end before the image is drawn.
        band.end();
        painter.setOpacity(look.layerOpacity);
        // Plus-lighter in dark appearance.
        if (look.whiteSheen) painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.drawImage(at, sheen);
    }
    painter.restore();
}

// Brings button and popup in line with the model; it has to run after each model change, as the
// handlers here only tell the model.
void BoardLayoutPickerButton::refresh(bool isDark, bool reduceMotion) {
    isDark_ = isDark;
    reduceMotion_ = reduceMotion;
    // Needs the new reduceMotion_ from the line above, so that turning motion off also ends a
    // running sheen.
    followGlimmer();
    for (LayoutPreset preset : kLayoutPresetsInOrder) {
        names_[indexOf(preset)]->animateTo(model_.activePreset() == preset ? 1 : 0, layoutPickerCrossFade());
    }
    setEnabled(model_.isEnabled());
    setAccessibleDescription(QString::fromUtf8(model_.accessibilityValue().data()));
    setText(nameOf(model_.activePreset()));
    // The popup is touched only when it disagrees with the model, so refreshes while it is open do
    // not place it again.
    if (model_.isOpen() && !popover_->isVisible()) {
        showPopupBeside(*popover_, *this);
    } else if (!model_.isOpen() && popover_->isVisible()) {
        popover_->hide();
    }
    // Comes after the popup is shown, because its refresh gives a row the focus only while
    // visible.
    popover_->refresh(isDark, reduceMotion);
    update();
}

QSize BoardLayoutPickerButton::sizeHint() const {
    // The label keeps the width of the longest name.
    int widest = 0;
    for (LayoutPreset preset : kLayoutPresetsInOrder)
        widest = std::max(widest, QFontMetrics(font()).horizontalAdvance(nameOf(preset)));
    // Icon 16, gap 7, name, gap 5 and chevron 9: a longest name of 80 gives a width of 117. The
    // button thus keeps its width when the preset changes.
    return {16 + 7 + widest + 5 + 9, 28};
}

void BoardLayoutPickerButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QPointF(0, (height() - 16) / 2.0));
    // Every preset's name with its chevron on top of each other, only the active one showing: a change
    // cross-fades.
    const QRect label = rect().adjusted(16 + 7, 0, 0, 0);
    const QFont chevronFont = boardQtFont(9, BoardFontWeight::semibold);
    for (LayoutPreset preset : kLayoutPresetsInOrder) {
        // The clamp keeps a tween value outside 0 to 1 from reaching the painter; names that are
        // fully clear are skipped.
        const double opacity = std::clamp(names_[indexOf(preset)]->value(), 0.0, 1.0);
        if (opacity <= 0) continue;
        const QString name = nameOf(preset);
        painter.setOpacity(opacity);
        painter.setFont(font());
        painter.setPen(qtColor(boardColor(BoardPaletteRole::primary, isDark_)));
        painter.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, name);
        painter.setPen(qtColor(boardColor(BoardPaletteRole::secondary, isDark_)));
        painter.setFont(chevronFont);
        // Each chevron follows its own name's width, so during a change two chevrons fade at
        // different places.
        const int nameWidth = QFontMetrics(font()).horizontalAdvance(name);
        painter.drawText(QRect(label.left() + nameWidth + 5, 0, 10, height()), Qt::AlignCenter, "\u2304");
    }
}

}  // namespace quorvane
