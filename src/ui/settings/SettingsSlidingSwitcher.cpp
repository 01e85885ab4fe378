#include "ui/settings/SettingsSlidingSwitcher.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include "ui/models/BoardControlLooks.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

namespace {

constexpr int segmentSpacing = 2;
constexpr int trackPadding = 2;
constexpr int segmentMinimumHeight = 25;

QEasingCurve curveFor(const SettingsAnimation& animation) {
    if (animation.kind != SettingsAnimation::Kind::spring) return QEasingCurve::OutCubic;
    // A damped spring settles with a slight overshoot below critical damping.
    QEasingCurve curve(QEasingCurve::OutBack);
    curve.setOvershoot(static_cast<qreal>((1.0 - animation.dampingFraction) * 2.0));
    return curve;
}

// The two-symbol toggle icon of the board in a 16-point box: each layer at its opacity, scale and
// rotation; the first layer swaps to its hover symbol while hovered.
void paintToggleIcon(QPainter& painter, const SettingsSegmentIcon& icon, const QRectF& box, bool hovered,
                     bool reduceMotion, const QColor& ink) {
    const BoardToggleIconLook look = boardToggleIconLook(
        icon.showsSecond, hovered, icon.firstHoverSymbol.has_value(), icon.rotation, reduceMotion);
    const QRectF symbolBox = box.adjusted(2, 2, -2, -2);
    const auto layer = [&](const BoardIconLayer& each, const std::string& symbol, double symbolOpacity) {
        if (symbol.empty() || each.opacity * symbolOpacity <= 0) return;
        painter.save();
        painter.setOpacity(painter.opacity() * each.opacity * symbolOpacity);
        painter.translate(box.center());
        painter.rotate(each.rotationDegrees);
        painter.scale(each.scale, each.scale);
        painter.translate(-box.center());
        paintSettingsSymbol(painter, QString::fromStdString(symbol), symbolBox, ink);
        painter.restore();
    };
    layer(look.first, icon.first, look.firstSymbolOpacity);
    if (icon.firstHoverSymbol) layer(look.first, *icon.firstHoverSymbol, look.hoverSymbolOpacity);
    layer(look.second, icon.second, 1);
}

}  // namespace

// One segment: a button without a surface of its own that paints the segment table (its thumb is drawn
// by the switcher so that it can slide).
class SettingsSlidingSwitcher::Segment : public SettingsButton {
public:
    using SettingsButton::SettingsButton;
    SettingsSwitchSegment model;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const SettingsControlState state = settingsControlState(*this, isDown(), isHovered());
        const SettingsSurfaceLook look = settingsSwitchSegmentLook(state, model.isSelected);
        paintSettingsSurface(painter, *this, rect(), look);
        painter.setOpacity(look.opacity);
        if (look.scale != 1.0) {
            painter.translate(QRectF(rect()).center());
            painter.scale(look.scale, look.scale);
            painter.translate(-QRectF(rect()).center());
        }
        painter.setPen(resolveSettingsColor(SettingsColor::primary(model.isSelected ? 1.0 : 0.55), *this));
        const SettingsSegmentIcon& icon = model.icon;
        const bool hasIcon = !icon.first.empty() || !icon.second.empty();
        const QFont titleFont = settingsFont(12.5, model.isSelected ? QFont::DemiBold : QFont::Normal);
        const QFontMetrics fm(titleFont);
        const int iconWidth = hasIcon ? 16 + 5 : 0;
        const QString title = fm.elidedText(QString::fromStdString(model.title), Qt::ElideRight,
                                            std::max(0, width() - iconWidth - 8));
        const int total = iconWidth + fm.horizontalAdvance(title);
        int x = (width() - total) / 2;
        if (hasIcon) {
            // The board's hover gesture follows the pointer over the whole segment.
            const bool hovered = isHovered() && isEnabled();
            const bool reduceMotion = settingsEnvironment(*this).reduceMotion;
            const BoardIconHoverLook hover = boardIconHoverLook(icon.gesture, hovered, reduceMotion);
            const QRectF box(x, height() / 2.0 - 8, 16, 16);
            painter.save();
            painter.setOpacity(painter.opacity() * hover.opacity);
            painter.translate(box.center());
            painter.rotate(hover.rotationDegrees);
            painter.scale(hover.scale, hover.scale);
            painter.translate(-box.center());
            paintToggleIcon(painter, icon, box, hovered, reduceMotion, painter.pen().color());
            painter.restore();
            x += iconWidth;
        }
        painter.setFont(titleFont);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
    }
};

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
        auto* segment = new Segment(SettingsButton::Style::sidebar, QString(), this);
        segment->setFocusPolicy(Qt::NoFocus);
        segment->setMinimumHeight(segmentMinimumHeight);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        QObject::connect(segment, &QAbstractButton::clicked, this, [this, index] {
            if (onSelect) onSelect(index);
        });
        layout->addWidget(segment);
        segments_.push_back(segment);
    }
    thumbAnimation_.setStartValue(QRectF());
    QObject::connect(&thumbAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        thumb_ = value.toRectF();
        update();
    });
    refreshSegments();
}

void SettingsSlidingSwitcher::setSelection(std::optional<std::size_t> index) {
    if (index && *index >= optionCount_) index.reset();
    if (selection_ == index) return;
    selection_ = index;
    refreshSegments();
    moveThumb(true);
}

void SettingsSlidingSwitcher::refreshSegments() {
    const auto models = segmentsFor_(selection_.value_or(optionCount_));
    for (std::size_t index = 0; index < segments_.size() && index < models.size(); ++index) {
        auto* segment = static_cast<Segment*>(segments_[index]);
        segment->model = models[index];
        segment->setText(QString::fromStdString(models[index].title));
        segment->setAccessibleName(QString::fromStdString(models[index].title));
        segment->setToolTip(QString::fromStdString(models[index].help));
        segment->setAccessibleDescription(QString::fromStdString(models[index].help));
        segment->setSelected(models[index].isSelected);
        segment->update();
    }
}

QRectF SettingsSlidingSwitcher::segmentRect(std::size_t index) const {
    if (index >= segments_.size()) return {};
    return segments_[index]->geometry();
}

void SettingsSlidingSwitcher::moveThumb(bool animated) {
    const QRectF target = selection_ ? segmentRect(*selection_) : QRectF();
    thumbAnimation_.stop();
    const SettingsAnimation animation =
        settingsSwitcherSelectionAnimation(settingsEnvironment(*this).reduceMotion);
    if (!animated || thumb_.isEmpty() || target.isEmpty() || !isVisible()) {
        thumb_ = target;
        update();
        return;
    }
    thumbAnimation_.setStartValue(thumb_);
    thumbAnimation_.setEndValue(target);
    thumbAnimation_.setDuration(static_cast<int>(animation.duration * 1000));
    thumbAnimation_.setEasingCurve(curveFor(animation));
    thumbAnimation_.start();
}

void SettingsSlidingSwitcher::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout()->activate();
    thumbAnimation_.stop();
    thumb_ = selection_ ? segmentRect(*selection_) : QRectF();
}

void SettingsSlidingSwitcher::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const SettingsEnvironment environment = settingsEnvironment(*this);
    SettingsSurfaceLook track = settingsSwitcherTrackLook(environment.scheme);
    track.opacity = isEnabled() ? 1.0 : settingsDisabledOpacity;
    paintSettingsSurface(painter, *this, rect(), track);
    if (!thumb_.isEmpty()) {
        SettingsSurfaceLook thumb = settingsSwitchThumbLook(environment.scheme);
        thumb.opacity = track.opacity;
        paintSettingsSurface(painter, *this, thumb_, thumb);
    }
}

void SettingsSlidingSwitcher::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto next = settingsSwitcherStep(optionCount_, selection_, event->key() == Qt::Key_Left ? -1 : 1);
    if (next && onSelect) onSelect(*next);
    event->accept();  // both arrows are always handled, also at either end
}

}  // namespace quorvane
