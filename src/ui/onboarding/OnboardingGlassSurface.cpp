/*
 * Paints a flat, opaque background beneath the other children of its host. An event filter on the
 * host keeps the surface as large as the host and at the bottom of the stack, and the fill is
 * worked out from the palette at each paint, so a repaint is all a palette change needs.
 */
#include "ui/onboarding/OnboardingGlassSurface.h"

#include <QEvent>
#include <QPainter>

namespace quorvane {

OnboardingGlassSurface* OnboardingGlassSurface::install(QWidget& host, bool isSidebar) {
    // The host is the Qt parent and deletes the surface, so callers need not keep the pointer.
    return new OnboardingGlassSurface(host, isSidebar);
}

OnboardingGlassSurface::OnboardingGlassSurface(QWidget& host, bool isSidebar)
    : QWidget(&host), isSidebar_(isSidebar) {
    setObjectName(isSidebar ? QStringLiteral("sidebarSurface") : QStringLiteral("contentSurface"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host.rect());
    lower();
    host.installEventFilter(this);
}

bool OnboardingGlassSurface::isDark() const {
    return isSidebar_ || palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor OnboardingGlassSurface::fill() const {
    const double white = isDark() ? 0.12 : 0.96;
    return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white));
}

void OnboardingGlassSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), fill());
}

bool OnboardingGlassSurface::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        lower();
    }
    // Returning false lets the host still handle its own resize.
    return false;
}

void OnboardingGlassSurface::changeEvent(QEvent* event) {
    // A change of the light or dark appearance arrives as a new palette.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

}  // namespace quorvane
