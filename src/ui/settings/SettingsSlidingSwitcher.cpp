/*
 * Builds a segmented control from one button per option, drawn over a shared track and a thumb
 * that this widget paints itself. A click or an arrow key only reports the wanted index through
 * `onSelect`; the shown selection changes when the owner answers with `setSelection`, which
 * refreshes the segment models and then sends the thumb to the new segment. Icon hover, toggle and
 * swap run on tweens, and painting reads their current values. The thumb's target comes from the
 * laid-out buttons, so a resize places it again without animation.
 */
#include "ui/settings/SettingsSlidingSwitcher.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "ui/board/QtBoardTween.h"
#include "ui/models/BoardControlLooks.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

namespace {

constexpr int segmentSpacing = 2;
constexpr int trackPadding = 2;
constexpr int segmentMinimumHeight = 25;

// The two-symbol toggle icon of the board in a 16-point box: each layer at its opacity, scale and
// rotation; the first layer swaps to its hover symbol while hovered.
void paintToggleIcon(QPainter& painter, const SettingsSegmentIcon& icon, const BoardToggleIconLook& look,
                     const QRectF& box, const QColor& ink) {
    // Two points off each side of the 16-point box leave 12 by 12 for the symbol.
    const QRectF symbolBox = box.adjusted(2, 2, -2, -2);
    const auto layer = [&](const BoardIconLayer& each, const std::string& symbol, double symbolOpacity) {
        if (symbol.empty() || each.opacity * symbolOpacity <= 0) return;
        painter.save();
        // Multiplies into the opacity already on the painter, so a dimmed segment or a fading
        // hover carries over: 0.5 on the painter, 0.8 on the layer and 1 for the symbol give 0.4.
        painter.setOpacity(painter.opacity() * each.opacity * symbolOpacity);
        // Moves the origin to the box's centre and back again, so that the icon turns and grows in
        // place instead of around the widget's corner.
        painter.translate(box.center());
        painter.rotate(each.rotationDegrees);
        painter.scale(each.scale, each.scale);
        painter.translate(-box.center());
        paintSettingsSymbol(painter, QString::fromStdString(symbol), symbolBox, ink);
        painter.restore();
    };
    layer(look.first, icon.first, look.firstSymbolOpacity);
    // Shares the first layer's rotation and scale with the symbol above, so the two can cross-fade
    // without coming apart.
    if (icon.firstHoverSymbol) layer(look.first, *icon.firstHoverSymbol, look.hoverSymbolOpacity);
    layer(look.second, icon.second, 1);
}

}  // namespace

// One segment: a button without a surface of its own that paints the segment table (its thumb is drawn
// by the switcher so that it can slide).
class SettingsSlidingSwitcher::Segment : public SettingsButton {
public:
    explicit Segment(QWidget* parent) : SettingsButton(SettingsButton::Style::sidebar, QString(), parent) {
        hover_ = new QtBoardTween(this, 0, [this] { update(); });
        second_ = new QtBoardTween(this, 0, [this] { update(); });
        swap_ = new QtBoardTween(this, 0, [this] { update(); });
    }

    // Written by refreshSegments(), which then calls followIcon(); lookFor() and paintEvent() read
    // it later.
    SettingsSwitchSegment model;

    // The icon follows the pointer over the whole segment (the board's hover gesture and the toggle's
    // hover swap) and the model (the toggle); the first call places it at once.
    void followIcon() {
        // A disabled segment counts as not hovered, so its icon goes to rest even under the
        // pointer.
        const bool hovered = isHovered() && isEnabled();
        const bool reduceMotion = settingsEnvironment(*this).reduceMotion;
        const SettingsSegmentIcon& icon = model.icon;
        const BoardToggleIconLook toggle = boardToggleIconLook(
            icon.showsSecond, hovered, icon.firstHoverSymbol.has_value(), icon.rotation, reduceMotion);
        // Yields the old flag while setting it: false on the first call, which makes `animated`
        // replace each animation with none, and true from then on.
        const bool placed = std::exchange(iconPlaced_, true);
        const auto animated = [placed](const BoardAnimation& animation) {
            return placed ? animation : BoardAnimation::none();
        };
        hover_->animateTo(hovered ? 1 : 0,
                          animated(boardIconHoverLook(icon.gesture, hovered, reduceMotion).animation));
        second_->animateTo(icon.showsSecond ? 1 : 0, animated(toggle.toggleAnimation));
        swap_->animateTo(hovered ? 1 : 0, animated(toggle.swapAnimation));
    }

protected:
    SettingsSurfaceLook lookFor(const SettingsControlState& state) const override {
        return settingsSwitchSegmentLook(state, model.isSelected);
    }
    void enterEvent(QEnterEvent* event) override {
        // The base class handles the event first, because followIcon() reads isHovered().
        SettingsButton::enterEvent(event);
        followIcon();
    }
    void leaveEvent(QEvent* event) override {
        SettingsButton::leaveEvent(event);
        followIcon();
    }

    void paintEvent(QPaintEvent*) override {
        followSurface();
        QPainter painter(this);
        const SettingsSurfaceLook look = currentLook();
        const SettingsSurfacePaint shown = shownSurface();
        paintSettingsSurface(painter, rect(), look, shown);
        painter.setOpacity(std::clamp(shown.opacity, 0.0, 1.0));
        // The surface is already painted at this point, so this transform scales only the icon and
        // the title, around the segment's centre.
        if (shown.scale != 1.0) {
            painter.translate(QRectF(rect()).center());
            painter.scale(shown.scale, shown.scale);
            painter.translate(-QRectF(rect()).center());
        }
        painter.setPen(resolveSettingsColor(SettingsColor::primary(model.isSelected ? 1.0 : 0.55), *this));
        const SettingsSegmentIcon& icon = model.icon;
        const bool hasIcon = !icon.first.empty() || !icon.second.empty();
        const QFont titleFont = settingsFont(12.5, model.isSelected ? QFont::DemiBold : QFont::Normal);
        const QFontMetrics fm(titleFont);
        // 16 points of icon and a gap of 5 before the title.
        const int iconWidth = hasIcon ? 16 + 5 : 0;
        // At 100 points wide with an icon, the title gets 100 - 21 - 8 = 71 before it is elided; a
        // very narrow segment gets 0 and not a negative width.
        const QString title = fm.elidedText(QString::fromStdString(model.title), Qt::ElideRight,
                                            std::max(0, width() - iconWidth - 8));
        const int total = iconWidth + fm.horizontalAdvance(title);
        // Centres icon and title as one block: a 50-point title with an icon takes 71 of 100, so
        // the icon starts at 14 and the title at 35.
        int x = (width() - total) / 2;
        if (hasIcon) {
            const bool reduceMotion = settingsEnvironment(*this).reduceMotion;
            // Both looks are computed from the tweens' present values, not from their targets, so
            // a repaint in mid-animation shows the step between.
            const BoardIconHoverFrame hover =
                boardIconHoverFrame(icon.gesture, hover_->value(), reduceMotion);
            const BoardToggleIconLook toggle =
                boardToggleIconFrame(second_->value(), swap_->value(), icon.firstHoverSymbol.has_value(),
                                     icon.rotation, reduceMotion);
            const QRectF box(x, height() / 2.0 - 8, 16, 16);
            painter.save();
            // The hover gesture wraps the whole icon; paintToggleIcon() adds the transform of each
            // layer inside it.
            painter.setOpacity(painter.opacity() * std::clamp(hover.opacity, 0.0, 1.0));
            painter.translate(box.center());
            painter.rotate(hover.rotationDegrees);
            painter.scale(hover.scale, hover.scale);
            painter.translate(-box.center());
            paintToggleIcon(painter, icon, toggle, box, painter.pen().color());
            painter.restore();
            x += iconWidth;
        }
        painter.setFont(titleFont);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    }

private:
    // The icon's hover (0 at rest, 1 hovered), its toggle (1: the second symbol) and its hover swap.
    QtBoardTween* hover_ = nullptr;
    QtBoardTween* second_ = nullptr;
    QtBoardTween* swap_ = nullptr;
    bool iconPlaced_ = false;
};

// Starts with no selection: the first refreshSegments() describes the segments for that state, and
// the thumb stays an empty rectangle until setSelection() names a segment.
SettingsSlidingSwitcher::SettingsSlidingSwitcher(
    const QString& label, std::size_t optionCount,
    std::function<std::vector<SettingsSwitchSegment>(std::size_t)> segmentsFor, QWidget* parent)
    : QWidget(parent), optionCount_(optionCount), segmentsFor_(std::move(segmentsFor)) {
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(trackPadding, trackPadding, trackPadding, trackPadding);
    layout->setSpacing(segmentSpacing);
    for (std::size_t index = 0; index < optionCount_; ++index) {
        auto* segment = new Segment(this);
        // Keyboard focus stays on the switcher, whose keyPressEvent() handles the arrows; the
        // segments are reached by pointer only.
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setMinimumHeight(segmentMinimumHeight);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(segment, &QAbstractButton::clicked, this, [this, index] {
            if (onSelect) onSelect(index);
        });
        layout->addWidget(segment);
        segments_.push_back(segment);
    }
    thumb_ = new QtTween<Rect>(this, Rect(), [this] { update(); });
    refreshSegments();
}

void SettingsSlidingSwitcher::setSelection(std::optional<std::size_t> index) {
    // An index past the end means no selection: with 3 options, 3 is treated like an empty value.
    if (index && *index >= optionCount_) index.reset();
    // Setting the same selection again returns here, without asking `segmentsFor_` for new models.
    if (selection_ == index) return;
    selection_ = index;
    refreshSegments();
    moveThumb(true);
}

void SettingsSlidingSwitcher::refreshSegments() {
    // With nothing selected the callback receives one past the last index (3 for 3 options), so it
    // must accept that value.
    const auto models = segmentsFor_(selection_.value_or(optionCount_));
    // Stops at the shorter of the two lists; a button without a model keeps what it had.
    for (std::size_t index = 0; index < segments_.size() && index < models.size(); ++index) {
        // The cast holds because the constructor puts nothing but Segment objects in this list.
        auto* segment = static_cast<Segment*>(segments_[index]);
        // The model has to be in place before followIcon(), which takes its target from the
        // model's icon.
        segment->model = models[index];
        segment->setText(QString::fromStdString(models[index].title));
        segment->setAccessibleName(QString::fromStdString(models[index].title));
        segment->setToolTip(QString::fromStdString(models[index].help));
        segment->setAccessibleDescription(QString::fromStdString(models[index].help));
        segment->setSelected(models[index].isSelected);
        segment->followIcon();
        segment->update();
    }
}

QRectF SettingsSlidingSwitcher::segmentRect(std::size_t index) const {
    if (index >= segments_.size()) return {};
    return segments_[index]->geometry();
}

QRectF SettingsSlidingSwitcher::thumbRect() const {
    const Rect thumb = thumb_->value();
    return {thumb.origin.x, thumb.origin.y, thumb.size.width, thumb.size.height};
}

// Slides only from one visible place to another. The first placement, a cleared selection and a
// hidden switcher jump instead; with no selection the target is empty and paintEvent() draws no
// thumb.
void SettingsSlidingSwitcher::moveThumb(bool animated) {
    const QRectF segment = selection_ ? segmentRect(*selection_) : QRectF();
    const Rect target(segment.x(), segment.y(), segment.width(), segment.height());
    const bool slides = animated && !thumbRect().isEmpty() && !segment.isEmpty() && isVisible();
    thumb_->animateTo(target,
                      slides ? settingsSwitcherSelectionAnimation(settingsEnvironment(*this).reduceMotion)
                             : BoardAnimation::none());
}

void SettingsSlidingSwitcher::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Applies the new size to the segments now; otherwise moveThumb() would read their geometry
    // from before the resize.
    layout()->activate();
    moveThumb(false);
}

void SettingsSlidingSwitcher::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SettingsEnvironment environment = settingsEnvironment(*this);
    SettingsSurfaceLook track = settingsSwitcherTrackLook(environment.scheme);
    track.opacity = isEnabled() ? 1.0 : settingsDisabledOpacity;
    paintSettingsSurface(painter, *this, rect(), track);
    // Painted by the parent and therefore beneath the segments, whose icons and titles stay on top
    // of the moving thumb.
    if (const QRectF shown = thumbRect(); !shown.isEmpty()) {
        SettingsSurfaceLook thumb = settingsSwitchThumbLook(environment.scheme);
        thumb.opacity = track.opacity;
        paintSettingsSurface(painter, *this, shown, thumb);
    }
}

void SettingsSlidingSwitcher::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto next = settingsSwitcherStep(optionCount_, selection_, event->key() == Qt::Key_Left ? -1 : 1);
    // Only asks for the step; the selection and the thumb wait for the owner's setSelection(). No
    // next index means there is nothing to report.
    if (next && onSelect) onSelect(*next);
    event->accept();  // both arrows are always handled, also at either end
}

}  // namespace quorvane
