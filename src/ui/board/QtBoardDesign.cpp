/*
 * Turns the board's toolkit-neutral colours, fonts and symbols into Qt objects. A symbol is a list
 * of strokes on a 16 by 16 grid, painted onto a transparent layer that is then copied to the
 * caller's painter. Icons run that same painting once per pixel ratio, and boardSymbolIcon keeps
 * the results in a cache shared by all its callers, valid as long as the set of screen ratios
 * stays the same.
 */
#include "ui/board/QtBoardDesign.h"

#include <algorithm>
#include <map>
#include <tuple>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <vector>

#include "ui/models/BoardSymbolDrawing.h"

namespace quorvane {
namespace {

QFont::Weight qtWeight(BoardFontWeight weight) {
    switch (weight) {
        case BoardFontWeight::regular:
            return QFont::Normal;
        case BoardFontWeight::medium:
            return QFont::Medium;
        case BoardFontWeight::semibold:
            return QFont::DemiBold;
        case BoardFontWeight::bold:
            return QFont::Bold;
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return QFont::Normal;
}

}  // namespace

QColor qtColor(const BoardColor& color) {
    // A spring on its way may overshoot a channel past its range.
    const auto channel = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
    return QColor::fromRgbF(channel(color.red), channel(color.green), channel(color.blue),
                            channel(color.alpha));
}

QFont qtFont(const BoardFont& font) {
    QFont result = QApplication::font();
    // The style's size is set in pixels, so the screen's DPI does not scale it; the cast drops a
    // fraction, so 13.5 gives 13.
    result.setPixelSize(static_cast<int>(font.pointSize));
    result.setWeight(qtWeight(font.weight));
    return result;
}

void paintBoardSymbol(QPainter& painter, BoardSymbol symbol, const QRectF& box, const QColor& color) {
    // Drawn on a layer of its own so that cut-out strokes clear only the symbol.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    // The layer holds device pixels, so a 16 point box at ratio 1.5 gets 24 by 24. Setting the
    // ratio on it afterwards lets the drawing below go on in points.
    QPixmap layer((box.size() * ratio).toSize());
    layer.setDevicePixelRatio(ratio);
    // A new pixmap's contents are undefined, so it has to be cleared before anything is blended
    // onto it.
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn from.
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        // From here on, coordinates, corner radii and pen widths are all in sixteenths of the box:
        // a line width of 1.5 in a 32 point box comes out 3 points wide.
        p.scale(box.width() / 16, box.height() / 16);
        for (const BoardSymbolStroke& stroke : boardSymbolStrokes(symbol)) {
            QPainterPath path;
            switch (stroke.kind) {
                case BoardSymbolStroke::Kind::line:
                case BoardSymbolStroke::Kind::polygon: {
                    // Leaves the switch with an empty path, which draws nothing; front() on an
                    // empty list would be undefined.
                    if (stroke.points.empty()) break;
                    path.moveTo(stroke.points.front().x, stroke.points.front().y);
                    for (std::size_t i = 1; i < stroke.points.size(); ++i)
                        path.lineTo(stroke.points[i].x, stroke.points[i].y);
                    if (stroke.kind == BoardSymbolStroke::Kind::polygon) path.closeSubpath();
                    break;
                }
                case BoardSymbolStroke::Kind::ellipse:
                    path.addEllipse(QRectF(stroke.box.origin.x, stroke.box.origin.y, stroke.box.size.width,
                                           stroke.box.size.height));
                    break;
                case BoardSymbolStroke::Kind::rectangle:
                    path.addRoundedRect(QRectF(stroke.box.origin.x, stroke.box.origin.y,
                                               stroke.box.size.width, stroke.box.size.height),
                                        stroke.cornerRadius, stroke.cornerRadius);
                    break;
            }
            // Set for each stroke because the painter is shared: a clearing stroke would otherwise
            // leave the following ones clearing too. Order counts as well, since a clearing stroke
            // cuts only what was drawn before it.
            p.setCompositionMode(stroke.clears ? QPainter::CompositionMode_Clear
                                               : QPainter::CompositionMode_SourceOver);
            // A line is stroked even when marked as filled, because filling an open path would
            // close it into an area.
            const bool fills = stroke.filled && stroke.kind != BoardSymbolStroke::Kind::line;
            if (fills) {
                p.fillPath(path, color);
            } else {
                QPen pen(color, stroke.lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
                p.strokePath(path, pen);
            }
        }
    }
    painter.drawPixmap(box.topLeft(), layer);
}

namespace {

// The pixel ratios an icon is drawn at: 1, 2 and each screen's.
std::vector<qreal> iconPixelRatios() {
    std::vector<qreal> ratios{1, 2};
    for (const QScreen* screen : QGuiApplication::screens()) ratios.push_back(screen->devicePixelRatio());
    // std::unique drops only neighbouring duplicates, hence the sort: screens at 2 and 1.5 turn
    // {1, 2, 2, 1.5} into {1, 1.5, 2}. The fixed order also lets boardSymbolIcon compare two lists
    // directly.
    std::sort(ratios.begin(), ratios.end());
    ratios.erase(std::unique(ratios.begin(), ratios.end()), ratios.end());
    return ratios;
}

// More symbol icons than the views show at once start the cache afresh.
constexpr std::size_t maximumCachedSymbolIcons = 256;

}  // namespace

QIcon drawnIcon(int side, const std::function<void(QPainter&, const QRectF&)>& paint) {
    const std::vector<qreal> ratios = iconPixelRatios();
    QIcon icon;
    for (const qreal ratio : ratios) {
        // Side 32 at ratio 1.5 gives a 48 pixel pixmap, while `paint` still sees a 32 point box.
        QPixmap pixmap(QSize(side, side) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(painter, QRectF(0, 0, side, side));
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon boardSymbolIcon(BoardSymbol symbol, const QColor& color, int side) {
    // The same symbol gives the same icon: a new icon for each refresh of a view would leave its pixmaps
    // in the application's pixmap cache, which keys them by the icon, until that cache is full.
    static std::vector<qreal> cachedRatios;
    static std::map<std::tuple<BoardSymbol, QRgb, int>, QIcon> cache;
    // Cached icons hold pixmaps only for the ratios known when they were drawn, so a change in the
    // set of ratios discards them all. The first call also enters here, with an empty list to
    // compare against.
    if (std::vector<qreal> ratios = iconPixelRatios(); ratios != cachedRatios) {
        cache.clear();
        cachedRatios = std::move(ratios);
    }
    // rgba() has 8 bits per channel, so colours that differ by less than that share an icon. Alpha
    // is part of the key.
    const auto key = std::make_tuple(symbol, color.rgba(), side);
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    // Icons already handed out stay valid, because QIcon shares its data by reference count.
    if (cache.size() >= maximumCachedSymbolIcons) cache.clear();
    QIcon icon = drawnIcon(
        side, [&](QPainter& painter, const QRectF& box) { paintBoardSymbol(painter, symbol, box, color); });
    cache.emplace(key, icon);
    return icon;
}

}  // namespace quorvane
