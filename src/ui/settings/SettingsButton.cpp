/*
 * Sizes, paints and hit-tests three styles of button in one class, with style_ choosing the branch
 * in each step. A setter stores its value and, where the look depends on it, calls followSurface()
 * to aim the surface at the new state. surfaceTarget() describes that state, and paintEvent()
 * draws whatever shownSurface() gives at that moment. Measuring in sizeHint() and drawing in
 * paintControl() repeat the same fonts and distances, so the two have to be changed together.
 */
#include "ui/settings/SettingsButton.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/board/LayoutPresetIcon.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

namespace {

// sizeHint() and paintControl() share the two sidebar values. The 10 points left free at each end
// of a row are written out in both.
constexpr int sidebarIconWidth = 20;
constexpr int sidebarSpacing = 10;
constexpr int iconButtonSide = 26;

}  // namespace

SettingsButton::SettingsButton(Style style, const QString& text, QWidget* parent)
    : SettingsHoverable<QAbstractButton>(parent), style_(style) {
    setText(text);
    setAttribute(Qt::WA_Hover);
    // Only the Tab key gives the button focus, so a click leaves the focus where it was, for
    // example in a text field.
    setFocusPolicy(Qt::TabFocus);
    // A sidebar row may be stretched or narrowed by its column; the other styles keep exactly
    // their sizeHint().
    setSizePolicy(style == Style::sidebar ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    // isDown() is part of surfaceTarget(), so both signals have to aim the surface again.
    QObject::connect(this, &QAbstractButton::pressed, this, [this] { followSurface(); });
    QObject::connect(this, &QAbstractButton::released, this, [this] { followSurface(); });
}

SettingsButton* SettingsButton::action(const QString& text, bool prominent, QWidget* parent) {
    auto* button = new SettingsButton(Style::action, text, parent);
    button->setProminent(prominent);
    return button;
}

SettingsButton* SettingsButton::sidebarRow(const QString& symbol, const QString& text, QWidget* parent) {
    auto* button = new SettingsButton(Style::sidebar, text, parent);
    button->setSymbol(symbol);
    return button;
}

SettingsButton* SettingsButton::iconButton(const QString& symbol, const QString& accessibleName,
                                           QWidget* parent) {
    auto* button = new SettingsButton(Style::icon, QString(), parent);
    button->setSymbol(symbol);
    // The constructor took the accessible name from the text, which is empty here, so it is set
    // again.
    button->setAccessibleName(accessibleName);
    return button;
}

void SettingsButton::setProminent(bool prominent) {
    prominent_ = prominent;
    followSurface();
    // The metrics of an action button depend on prominence, so its size hint can change too.
    updateGeometry();
    update();
}

void SettingsButton::setDestructive(bool destructive) {
    destructive_ = destructive;
    followSurface();
    update();
}

void SettingsButton::setSelected(bool selected) {
    // Setting the same value again ends here, without a repaint.
    if (selected_ == selected) return;
    selected_ = selected;
    followSurface();
    update();
}

void SettingsButton::setSymbol(const QString& symbolName) {
    symbol_ = symbolName;
    updateGeometry();
    update();
}

// Once set, the picture takes precedence over a symbol in a sidebar row. The icon slot has a fixed
// width, so the size hint stays the same.
void SettingsButton::setLayoutPresetIcon(LayoutPreset preset) {
    presetIcon_ = preset;
    update();
}

void SettingsButton::setControlSize(SettingsControlSize size) {
    size_ = size;
    updateGeometry();
    update();
}

void SettingsButton::setSemiboldWhenSelected(bool semibold) {
    semiboldWhenSelected_ = semibold;
}

SettingsSurfaceLook SettingsButton::currentLook() const {
    return surfaceTarget().look;
}

SettingsButton::SurfaceTarget SettingsButton::surfaceTarget() const {
    SettingsControlState state = settingsControlState(*this, isDown(), isHovered());
    // The size has to be in the state before lookFor() reads it on the next line. lookFor() is
    // virtual, so a subclass can supply another table here.
    state.size = size_;
    return {state, lookFor(state), selected_};
}

SettingsSurfaceLook SettingsButton::lookFor(const SettingsControlState& state) const {
    switch (style_) {
        case Style::action:
            return settingsButtonLook(state, prominent_, destructive_);
        case Style::sidebar:
            return settingsSidebarButtonLook(state, selected_);
        case Style::icon:
            return settingsIconButtonLook(state);
    }
    // Reached only if style_ holds a value outside the enum.
    return {};
}

QSize SettingsButton::sizeHint() const {
    switch (style_) {
        case Style::icon:
            return {iconButtonSide, iconButtonSide};
        case Style::action: {
            const SettingsButtonMetrics metrics = settingsButtonMetrics(size_, prominent_, destructive_);
            const QFontMetrics fm(
                settingsFont(metrics.fontSize, metrics.semibold ? QFont::DemiBold : QFont::Medium));
            // The padding is cut to a whole number before it is doubled: a text 60 wide with a
            // padding of 12.5 gives 60 + 24 = 84.
            int width = fm.horizontalAdvance(text()) + 2 * static_cast<int>(metrics.horizontalPadding);
            // The 6 is the gap that paintControl() leaves between symbol and title.
            if (!symbol_.isEmpty()) width += fm.horizontalAdvance(settingsSymbolGlyph(symbol_)) + 6;
            return {width, static_cast<int>(metrics.minimumHeight)};
        }
        case Style::sidebar: {
            // Measured in semibold even for an unselected row, so selecting it does not change the
            // width it asks for. A title 80 wide gives 10 + 20 + 10 + 80 + 10 = 130.
            const QFontMetrics fm(settingsFont(13, QFont::DemiBold));
            const int width = 10 + sidebarIconWidth + sidebarSpacing + fm.horizontalAdvance(text()) + 10;
            return {width, fm.height() + 18};
        }
    }
    return {};
}

QSize SettingsButton::minimumSizeHint() const {
    // A sidebar row narrows with its column; its title is elided instead.
    if (style_ == Style::sidebar) return {0, sizeHint().height()};
    return sizeHint();
}

void SettingsButton::paintEvent(QPaintEvent*) {
    // Picks up a change of state that went through none of the setters above before anything is
    // drawn.
    followSurface();
    const SettingsSurfacePaint shown = shownSurface();
    const double opacity = std::clamp(shown.opacity, 0.0, 1.0);
    if (opacity >= 1.0) {
        QPainter painter(this);
        paintControl(painter, shown);
        return;
    }
    // A translucent control (disabled, fading) is one layer: the label drawn over its fill, then the whole at
    // the opacity, so a dimmed prominent button keeps its label legible.
    const qreal ratio = devicePixelRatioF();
    // The layer is allocated in device pixels and then told its ratio, so painting still uses
    // widget coordinates. A button of 84 × 28 at ratio 2 gets 168 × 56 pixels; at widget size it
    // would look blurred.
    QImage layer((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn as an image.
        QPainter layerPainter(&layer);
        SettingsSurfacePaint opaque = shown;
        // The opacity is applied once, when the layer is drawn. Left in here as well, 0.5 would
        // come out as 0.25.
        opaque.opacity = 1;
        paintControl(layerPainter, opaque);
    }
    QPainter painter(this);
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), layer);
}

// Draws the surface and then the label on top. The look comes from the button's present state,
// while opacity and scale come from shown, which may still be on its way there.
void SettingsButton::paintControl(QPainter& painter, const SettingsSurfacePaint& shown) {
    painter.setRenderHint(QPainter::Antialiasing);
    const SettingsSurfaceLook look = currentLook();
    QRectF surface = rect();
    if (style_ == Style::icon) {
        // The largest centred square, so the button stays round in an uneven size: 30 × 26 gives a
        // side of 26 starting at x = 2.
        const double side = std::min(width(), height());
        surface = QRectF((width() - side) / 2, (height() - side) / 2, side, side);
    }
    paintSettingsSurface(painter, surface, look, shown);

    // The label shares the surface's opacity and scale.
    painter.setOpacity(std::clamp(shown.opacity, 0.0, 1.0));
    if (shown.scale != 1.0) {
        // Moves the centre to the origin, scales and moves back, so the label scales about the
        // surface's centre and not towards the top left corner.
        painter.translate(surface.center());
        painter.scale(shown.scale, shown.scale);
        painter.translate(-surface.center());
    }
    const QColor primary = resolveSettingsColor(SettingsColor::primary(1), *this);
    switch (style_) {
        case Style::icon: {
            const QRectF glyph(surface.center().x() - 5, surface.center().y() - 5, 10, 10);
            paintSettingsSymbol(painter, symbol_, glyph,
                                resolveSettingsColor(SettingsColor::primary(0.55), *this));
            break;
        }
        case Style::action: {
            const SettingsButtonMetrics metrics = settingsButtonMetrics(size_, prominent_, destructive_);
            painter.setFont(
                settingsFont(metrics.fontSize, metrics.semibold ? QFont::DemiBold : QFont::Medium));
            painter.setPen(resolveSettingsColor(metrics.text, *this));
            if (symbol_.isEmpty()) {
                painter.drawText(surface, Qt::AlignCenter, text());
                break;
            }
            // The symbol before the title, the pair centred.
            const double side = metrics.fontSize;
            const double gap = 6;
            const double total = side + gap + painter.fontMetrics().horizontalAdvance(text());
            // With a font size of 13, a title 60 wide and the centre at 50, total is 79, the
            // symbol starts at 10.5 and the title at 29.5. The title's rectangle is wider than its
            // text, which has no effect because it is left aligned.
            const double left = surface.center().x() - total / 2;
            paintSettingsSymbol(painter, symbol_, QRectF(left, surface.center().y() - side / 2, side, side),
                                resolveSettingsColor(metrics.text, *this));
            painter.drawText(QRectF(left + side + gap, surface.top(), total, surface.height()),
                             Qt::AlignVCenter | Qt::AlignLeft, text());
            break;
        }
        case Style::sidebar: {
            painter.setPen(primary);
            const QRectF icon(10, 0, sidebarIconWidth, height());
            if (presetIcon_) {
                // The preset's picture at 15 points in a 20 × 20 frame.
                const double ratio = devicePixelRatioF();
                painter.drawImage(QRectF(icon.center().x() - 7.5, icon.center().y() - 7.5, 15, 15),
                                  layoutPresetIconImage(*presetIcon_, 15, primary, ratio));
            } else if (!symbol_.isEmpty()) {
                painter.setFont(settingsFont(15));
                paintSettingsSymbol(painter, symbol_,
                                    QRectF(icon.center().x() - 7.5, icon.center().y() - 7.5, 15, 15),
                                    primary);
            }
            painter.setFont(
                settingsFont(13, selected_ && semiboldWhenSelected_ ? QFont::DemiBold : QFont::Normal));
            // The icon ends at 30, so the title starts at 40. A row 200 wide leaves 150 for it,
            // and a longer title is cut with an ellipsis.
            const QRectF title(icon.right() + sidebarSpacing, 0, width() - icon.right() - sidebarSpacing - 10,
                               height());
            painter.drawText(
                title, Qt::AlignVCenter | Qt::AlignLeft,
                painter.fontMetrics().elidedText(text(), Qt::ElideRight, static_cast<int>(title.width())));
            break;
        }
    }
}

// An icon button reacts only inside its circle. At 26 × 26 the radius is 13, and the corner (0, 0)
// gives 169 + 169 = 338, more than 169, so a click there misses. Squared distances avoid the root.
bool SettingsButton::hitButton(const QPoint& pos) const {
    if (style_ != Style::icon) return rect().contains(pos);
    const QPointF centre = QRectF(rect()).center();
    const double radius = std::min(width(), height()) / 2.0;
    const QPointF d = QPointF(pos) - centre;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}

}  // namespace quorvane
