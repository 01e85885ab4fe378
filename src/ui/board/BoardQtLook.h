#pragma once

#include <QIcon>
#include <QObject>
#include <QTimer>
#include <functional>
#include <string_view>

#include "model/RawValueEnum.h"
#include "ui/board/QtBoardDesign.h"
#include "ui/models/BoardSymbol.h"

// Small bridges from the board sections' look values to Qt.
namespace quorvane {

// The drawn symbol of that name (as the models name it) in `colour`; empty for an unknown name.
inline QIcon boardSymbolIcon(std::string_view name, const QColor& colour, int side = 32) {
    if (const auto symbol = enumFromRawValue<BoardSymbol>(name))
        return boardSymbolIcon(*symbol, colour, side);
    return {};
}

// A font of the interface family at `pointSize` and `weight`.
inline QFont boardQtFont(double pointSize, BoardFontWeight weight = BoardFontWeight::regular) {
    return qtFont(BoardFont{pointSize, weight});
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
