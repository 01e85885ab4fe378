#pragma once

#include <QWidget>

namespace quorvane {

// The background of one column of the setup window. Without a compositor nothing shows through, so it is
// drawn in its opaque form: 0.12 white when dark, else 0.96 white. The sidebar's surface is always dark;
// the content's follows the application's palette (the appearance setting). It sits behind its host's
// children, covers the host and takes no mouse events, so presses reach the host (and move the window).
class OnboardingGlassSurface final : public QWidget {
public:
    // Installs the surface behind `host`'s content.
    static OnboardingGlassSurface* install(QWidget& host, bool isSidebar);

    bool isSidebar() const { return isSidebar_; }
    bool isDark() const;
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    OnboardingGlassSurface(QWidget& host, bool isSidebar);

    bool isSidebar_;
};

}  // namespace quorvane
