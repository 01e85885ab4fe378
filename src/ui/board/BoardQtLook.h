#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QTimer>

#include "ui/models/BoardPalette.h"

// Small bridges from the board's toolkit-free look values to Qt.
namespace quorvane {

inline QColor toQColor(const BoardColor& colour) {
    return QColor::fromRgbF(static_cast<float>(colour.red), static_cast<float>(colour.green),
                            static_cast<float>(colour.blue), static_cast<float>(colour.alpha));
}

// `font` at `pixelSize` points and `weight`.
inline QFont boardQtFont(QFont font, int pixelSize, QFont::Weight weight = QFont::Normal) {
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Runs `refresh` once on the next turn of the event loop however often it is asked for in this one.
class CoalescedRefresh {
public:
    CoalescedRefresh(QObject* owner, std::function<void()> refresh)
        : owner_(owner), refresh_(std::move(refresh)) {}

    void request() {
        if (pending_) return;
        pending_ = true;
        QTimer::singleShot(0, owner_, [this] {
            pending_ = false;
            refresh_();
        });
    }

private:
    QObject* owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
};

}  // namespace quorvane
