/*
 * Provides the illustration panels of the settings: a padded rounded surface, a caption, a layout
 * for one or two columns, a list of app rules and a picture of a window arrangement. The rules
 * canvas rebuilds its child widgets whenever it gets new content, while the layout canvas has no
 * children and only stores its draft and repaints. The column layout leaves the arithmetic to
 * columns_ and feeds it item heights measured the same way for sizing and for placing.
 */
#include "ui/settings/SettingsCanvas.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/LiteralText.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

// content_ is installed as this widget's own layout, so whatever a subclass adds through content()
// becomes a child of the surface.
SettingsCanvasSurface::SettingsCanvasSurface(QWidget* parent)
    : QWidget(parent), content_(new QVBoxLayout(this)) {
    content_->setContentsMargins(24, 24, 24, 24);
    content_->setSpacing(20);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsCanvasSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SettingsSurfaceLook look;
    look.cornerRadius = 14;
    look.fill = SettingsColor::primary(0.035);
    paintSettingsSurface(painter, *this, rect(), look);
}

QWidget* makeSettingsCanvasCaption(const QString& title, const QString& detail, QWidget* parent) {
    auto* caption = new QWidget(parent);
    auto* column = new QVBoxLayout(caption);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);
    auto* titleLabel = new QLabel(title, caption);
    titleLabel->setFont(settingsFont(15, QFont::DemiBold));
    titleLabel->setWordWrap(true);
    column->addWidget(titleLabel);
    auto* detailLabel = new QLabel(detail, caption);
    detailLabel->setFont(settingsFont(12));
    detailLabel->setWordWrap(true);
    detailLabel->setForegroundRole(QPalette::PlaceholderText);
    // The name lets findChild() tell the detail from the title, as both are plain labels.
    detailLabel->setObjectName(QStringLiteral("captionDetail"));
    column->addWidget(detailLabel);
    return caption;
}

SettingsCanvasColumnsLayout::SettingsCanvasColumnsLayout(double spacing, double minimumColumnWidth,
                                                         QWidget* parent)
    : QLayout(parent), columns_{spacing, minimumColumnWidth} {
    setContentsMargins(0, 0, 0, 0);
}

SettingsCanvasColumnsLayout::~SettingsCanvasColumnsLayout() {
    // The layout owns the items handed to addItem(). Deleting a widget's item leaves the widget
    // itself alone; that belongs to its parent.
    for (QLayoutItem* item : items_) delete item;
}

void SettingsCanvasColumnsLayout::addItem(QLayoutItem* item) {
    items_.push_back(item);
}

// Qt walks a layout by raising the index until it gets null, so an index out of range has to
// return null and not fail.
QLayoutItem* SettingsCanvasColumnsLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

// Ownership of the item passes to the caller, and later items move down by one index.
QLayoutItem* SettingsCanvasColumnsLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    return item;
}

std::vector<double> SettingsCanvasColumnsLayout::heightsAt(double columnWidth) const {
    std::vector<double> heights;
    for (QLayoutItem* item : items_) {
        const int width = static_cast<int>(columnWidth);
        heights.push_back(item->hasHeightForWidth() ? item->heightForWidth(width)
                                                    : item->sizeHint().height());
    }
    return heights;
}

// Uses the same column width and heights as setGeometry(), so the height asked for matches the
// frames placed later.
int SettingsCanvasColumnsLayout::heightForWidth(int width) const {
    return static_cast<int>(columns_.height(width, heightsAt(columns_.columnWidth(width))));
}

QSize SettingsCanvasColumnsLayout::sizeHint() const {
    // No width is known yet when a size hint is asked for, so the height is worked out for this
    // assumed one.
    const double width = SettingsCanvasColumns::openProposalWidth;
    return {static_cast<int>(width), heightForWidth(static_cast<int>(width))};
}

QSize SettingsCanvasColumnsLayout::minimumSize() const {
    // Sets no lower limit, so the parent can become narrow enough for the columns to be stacked.
    return {0, 0};
}

void SettingsCanvasColumnsLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    // Recorded only here, so usesTwoColumns() describes the last placement and is false before the
    // first.
    twoColumns_ = columns_.usesTwoColumns(rect.width());
    const auto frames = columns_.place(rect.width(), heightsAt(columns_.columnWidth(rect.width())));
    // Frames are matched to items by index without a check, so place() has to return at least one
    // for each item, in the same order. They are relative to the layout: a frame at x = 300 in a
    // rect starting at 20 lands at 320.
    for (std::size_t index = 0; index < items_.size(); ++index) {
        const Rect& frame = frames[index];
        items_[index]->setGeometry(
            QRect(rect.x() + static_cast<int>(frame.origin.x), rect.y() + static_cast<int>(frame.origin.y),
                  static_cast<int>(frame.size.width), static_cast<int>(frame.size.height)));
    }
}

SettingsRulesCanvas::SettingsRulesCanvas(QWidget* parent) : SettingsCanvasSurface(parent) {
    content()->addWidget(makeSettingsCanvasCaption(
        QStringLiteral("From app to project"),
        QStringLiteral(
            "New windows go to the right space. Windows you assign yourself stay where you put them."),
        this));
    // Builds the empty state at once, so the canvas shows its message before the owner supplies
    // rules.
    setContent({});
}

void SettingsRulesCanvas::setContent(const SettingsRulesCanvasContent& model) {
    // Deleting the old body removes its rows with it and takes it out of the layout. On the first
    // call body_ is null, which delete accepts.
    delete body_;
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    if (model.rows.empty()) {
        auto* empty = new QLabel(
            QStringLiteral("<b>No app rules yet</b><br>Add a rule to connect an app to a project."), body_);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        column->addWidget(empty);
    }
    for (const SettingsRulesCanvasRow& rowModel : model.rows) {
        auto* row = new QWidget(body_);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        auto* icon = new QLabel(settingsSymbolGlyph(QStringLiteral("app.fill")), row);
        icon->setFont(settingsFont(17));
        line->addWidget(icon);
        auto* app = makeLiteralLabel(QString::fromStdString(rowModel.applicationName), row);
        app->setWordWrap(true);
        // The app name takes the spare width, which pushes the arrow and the project to the right.
        line->addWidget(app, 1);
        line->addSpacing(8);
        auto* arrow = new QLabel(settingsSymbolGlyph(QStringLiteral("arrow.right")), row);
        arrow->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(arrow);
        auto* project = makeLiteralLabel(QString::fromStdString(rowModel.projectName), row);
        project->setWordWrap(true);
        project->setForegroundRole(QPalette::PlaceholderText);
        line->addWidget(project);
        row->setAccessibleName(QString::fromStdString(rowModel.accessibilityLabel));
        // Only a dimmed row gets an effect, since an effect makes Qt render the row through an
        // extra buffer. The row takes ownership of it.
        if (rowModel.opacity < 1) {
            auto* effect = new QGraphicsOpacityEffect(row);
            effect->setOpacity(rowModel.opacity);
            row->setGraphicsEffect(effect);
        }
        column->addWidget(row);
        auto* divider = new QFrame(body_);
        divider->setFrameShape(QFrame::HLine);
        divider->setForegroundRole(QPalette::Mid);
        column->addWidget(divider);
    }
    if (!model.footnote.empty())
        column->addWidget(makeSettingsCaption(QString::fromStdString(model.footnote), body_));
    // The caption was added in the constructor, so each new body goes below it.
    content()->addWidget(body_);
}

SettingsLayoutCanvas::SettingsLayoutCanvas(QWidget* parent) : QWidget(parent) {
    setFixedHeight(static_cast<int>(settingsLayoutCanvasHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Assigns draft_ to itself; the call is there to set the accessible name for the default
    // draft.
    setDraft(draft_);
}

void SettingsLayoutCanvas::setDraft(const ProjectLayoutDraft& draft) {
    draft_ = draft;
    setAccessibleName(QString::fromStdString(settingsLayoutCanvasAccessibilityLabel(draft.preset)));
    update();
}

// Paints from back to front: the background, the windows, then the frame, so that the frame covers
// windows reaching the edge.
void SettingsLayoutCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(rect(), 9, 9);
    // Keeps the background and the windows inside the rounded corners.
    painter.setClipPath(clip);
    painter.fillRect(rect(), resolveSettingsColor(SettingsColor::primary(0.09), *this));
    const auto frames =
        settingsLayoutCanvasFrames(draft_, {static_cast<double>(width()), static_cast<double>(height())});
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const Rect& f = frames[index];
        const QRectF frame(f.origin.x, f.origin.y, f.size.width, f.size.height);
        SettingsSurfaceLook window;
        window.cornerRadius = 5;
        window.fill = SettingsColor::textBackground();
        // The first frame gets the stronger border, which sets its window apart from the others.
        window.border = SettingsColor::primary(index == 0 ? 0.55 : 0.2);
        paintSettingsSurface(painter, *this, frame, window);
        // A window that is not tall enough is drawn without its dots.
        if (f.size.height > settingsLayoutCanvasDotsMinimumHeight) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(resolveSettingsColor(SettingsColor::primary(0.3 * 0.55), *this));
            for (int dot = 0; dot < 3; ++dot)
                painter.drawEllipse(QRectF(frame.left() + 8 + dot * 7, frame.top() + 8, 4, 4));
        }
    }
    SettingsSurfaceLook border;
    border.cornerRadius = 9;
    border.border = SettingsColor::primary(0.5 * 0.55);
    border.borderWidth = 4;
    // The clip follows the same rounded outline as the frame and would cut into its stroke, so it
    // is switched off first.
    painter.setClipping(false);
    paintSettingsSurface(painter, *this, rect(), border);
}

}  // namespace quorvane
