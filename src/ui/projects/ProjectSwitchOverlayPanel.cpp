/*
 * Shows a project's symbol, name and shortcut in a frameless, dark panel that takes neither focus
 * nor input. The constructor fixes the size, fonts and colours, and setProject() then swaps the
 * content without showing or hiding the panel. Whether the panel is translucent is decided once,
 * at construction, and affects both the window's shape and the background that paintEvent() fills.
 */
#include "ui/projects/ProjectSwitchOverlayPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "ui/projects/ProjectVisuals.h"

namespace quorvane {

namespace {

constexpr qreal overlayCornerRadius = 18;

QFont sizedFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

}  // namespace

// Keeps just the symbol name and the resolved colour. The colour can be settled in setProject()
// because it doesn't depend on the palette.
class ProjectSwitchOverlayPanel::SymbolView final : public QWidget {
public:
    explicit SymbolView(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }
    void setProject(const VirtualProject& project) {
        symbolName_ = project.symbolName;
        color_ = projectQColor(project.color, true);  // the panel is dark
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintProjectSymbol(painter, QRectF(rect()).adjusted(5, 5, -5, -5), symbolName_, color_);
    }

private:
    std::string symbolName_;
    QColor color_;
};

ProjectSwitchOverlayPanel::ProjectSwitchOverlayPanel(bool translucent)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus),
      translucent_(translucent),
      symbol_(new SymbolView(this)),
      name_(makePlainLabel("", this)),
      shortcut_(makePlainLabel("", this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Without a compositing manager alpha shows black: opaque, with the corners cut by a mask.
    if (translucent_) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        QPainterPath outline;
        // The panel gets its size only further down, so the outline uses the size constants
        // instead of rect(). The radius is the one paintEvent() uses, which keeps the cut and the
        // painted corners together.
        outline.addRoundedRect(QRectF(0, 0, width, height), overlayCornerRadius, overlayCornerRadius);
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    }
    setFixedSize(width, height);

    name_->setFont(sizedFont(21, QFont::DemiBold));
    shortcut_->setFont(sizedFont(14, QFont::Medium));
    QPalette palette = name_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    name_->setPalette(palette);
    palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 165));
    shortcut_->setPalette(palette);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(5);
    texts->addWidget(name_);
    texts->addWidget(shortcut_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(22, 0, 22, 0);
    row->setSpacing(16);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    row->addLayout(texts, 1);
    row->setAlignment(texts, Qt::AlignVCenter);
}

void ProjectSwitchOverlayPanel::setProject(const VirtualProject& project) {
    symbol_->setProject(project);
    // One line: a long name is cut with an ellipsis.
    const int room = width - 2 * 22 - 48 - 16;
    name_->setText(
        name_->fontMetrics().elidedText(QString::fromStdString(project.name), Qt::ElideRight, room));
    shortcut_->setText(project.shortcut ? QString::fromStdString(project.shortcut->displayString())
                                        : QString());
    // A hidden label takes no space in the layout, so without a shortcut the name is centred
    // vertically on its own.
    shortcut_->setVisible(project.shortcut.has_value());
}

void ProjectSwitchOverlayPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // An alpha of 217 out of 255 is about 85 percent opacity.
    painter.setBrush(QColor(28, 28, 30, translucent_ ? 217 : 255));
    painter.drawRoundedRect(QRectF(rect()), overlayCornerRadius, overlayCornerRadius);
}

}  // namespace quorvane
