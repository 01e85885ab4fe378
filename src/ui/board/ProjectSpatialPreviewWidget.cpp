/*
 * Draws a project's miniature and turns mouse, key and tooltip events into calls on the
 * interaction object, which supplies the scene to draw. The widget itself keeps the press in
 * progress, the hovered window and a pair of tweens for each tile. A change runs from the
 * interaction's callback through followScene(), which gives the tweens new targets, to a repaint,
 * which reads their current values. Hit tests use the scene's own rectangles instead of the
 * tweens. The canvas frame has to be current before the scene is followed, so refreshes and
 * resizes update it first.
 */
#include "ui/board/ProjectSpatialPreviewWidget.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "ui/LiteralText.h"
#include "ui/QtPopupPlacement.h"
#include "ui/board/BoardApplicationIcons.h"
#include "ui/board/QtBoardDesign.h"
#include "ui/models/PreviewTileStyle.h"
#include "ui/models/SpatialPreviewGeometry.h"

namespace quorvane {
namespace {

QRectF qtRect(const Rect& rect) {
    return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

QColor primary(bool dark, double opacity) {
    return qtColor(boardColor(BoardPaletteRole::primary, dark).opacity(opacity));
}

// A rounded rectangle with its border drawn inside it.
void paintRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& fill,
                  const QColor& line, double lineWidth) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
    // A width of 0 has to stop here, because a QPen of width 0 still draws a one-pixel line.
    // Callers that want only a fill pass 0 with an empty colour.
    if (lineWidth <= 0) return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(line, lineWidth));
    // A pen is centred on its path, so moving the path in by half the width keeps the line inside
    // the rectangle. A 2-wide line on a 100-wide rectangle follows a 98-wide path, and its outer
    // edge meets the original one.
    const double inset = lineWidth / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
}

// All three channels share one level, so the outline is pure white in the dark appearance and a
// neutral tone in the light one; the opacity is the same in both.
QColor dropOutline(bool dark) {
    const double white = dark ? 1.0 : kPreviewDropOutlineLightWhite;
    return qtColor(BoardColor{white, white, white, kPreviewDropOutlineOpacity});
}

QFont sizedFont(double pointSize, BoardFontWeight weight) {
    return qtFont(BoardFont{pointSize, weight});
}

}  // namespace

ProjectSpatialPreviewWidget::ProjectSpatialPreviewWidget(Executor& main, QWidget* parent)
    : QWidget(parent), interaction_(main) {
    // Without tracking, Qt sends move events only while a button is held, and hover would not
    // work.
    setMouseTracking(true);
    // Clicking a tile gives the widget the keyboard focus, which it needs to receive Escape during
    // the drag that follows.
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(QString::fromUtf8(kPreviewAccessibilityLabel));
    interaction_.setOnChange([this] {
        followScene();
        update();
    });
}

ProjectSpatialPreviewWidget::~ProjectSpatialPreviewWidget() = default;

// Reduced motion changes both the scene and how highlights animate, so the tweens get new targets
// here; the dark flag is simply read at the next paint.
void ProjectSpatialPreviewWidget::setAppearance(bool dark, bool reduceMotion) {
    dark_ = dark;
    reduceMotion_ = reduceMotion;
    followScene();
    update();
}

// The root is borrowed, not owned, and must be an ancestor of this widget, as mapTo() requires.
// Null measures the canvas from this widget's own corner.
void ProjectSpatialPreviewWidget::setBoardRoot(QWidget* root) {
    boardRoot_ = root;
    updateCanvasFrame();
}

void ProjectSpatialPreviewWidget::refresh() {
    // New inputs can add or remove the caption row and so change the canvas height, which is why
    // the frame goes first.
    updateCanvasFrame();
    followScene();
    update();
}

// Matches the scene's tiles to the running tweens by window. With tweens for A and B and a scene
// of B and C, B's tweens get new targets, C gets fresh ones and A's are deleted.
void ProjectSpatialPreviewWidget::followScene() {
    const auto scene = interaction_.scene(reduceMotion_);
    std::unordered_map<WindowIdentifier, TileMotion> next;
    for (const auto& tile : scene.tiles) {
        const double highlight = tile.highlighted ? 1 : 0;
        auto found = tiles_.find(tile.window);
        if (found == tiles_.end()) {
            // A new tile shows where it is at once.
            next[tile.window] = {new QtTween<Rect>(this, tile.rect, [this] { update(); }),
                                 new QtBoardTween(this, highlight, [this] { update(); })};
            continue;
        }
        TileMotion motion = found->second;
        // Erasing drops the map entry but not the tweens it points to. Whatever is still in tiles_
        // after the loop therefore belongs to windows without a tile.
        tiles_.erase(found);
        motion.frame->animateTo(tile.rect, previewTileFrameMotion(tile.animatesFrame));
        motion.highlight->animateTo(highlight, previewHighlightMotion(reduceMotion_));
        next[tile.window] = motion;
    }
    // TileMotion holds plain pointers and frees nothing itself, so the tweens of vanished tiles
    // have to be deleted before the map is replaced.
    for (auto& [window, gone] : tiles_) {
        delete gone.frame;
        delete gone.highlight;
    }
    tiles_ = std::move(next);
}

// The pointer is borrowed: do not keep it across a followScene(), which deletes the tweens of a
// tile that has gone.
const QtTween<Rect>* ProjectSpatialPreviewWidget::tileFrame(const WindowIdentifier& window) const {
    const auto found = tiles_.find(window);
    return found == tiles_.end() ? nullptr : found->second.frame;
}

const QtBoardTween* ProjectSpatialPreviewWidget::tileHighlight(const WindowIdentifier& window) const {
    const auto found = tiles_.find(window);
    return found == tiles_.end() ? nullptr : found->second.highlight;
}

// The canvas is the widget less the caption row, which takes its 14 pixels only when windows
// occupy named displays. A widget 10 high with a caption gets a canvas height of 0, not -4.
void ProjectSpatialPreviewWidget::updateCanvasFrame() {
    const bool caption =
        !occupiedDisplayNames(interaction_.inputs().windows, interaction_.inputs().displays).empty();
    const QPoint origin = boardRoot_ ? mapTo(boardRoot_, QPoint(0, 0)) : QPoint(0, 0);
    interaction_.setCanvasFrame(
        Rect(origin.x(), origin.y(), width(), std::max(0, height() - (caption ? captionHeight : 0))));
}

// Tests the rectangles the tiles are heading for, not their animated ones, so a tile in flight
// answers at its destination. The point is in this widget's coordinates.
std::optional<WindowDescriptor> ProjectSpatialPreviewWidget::windowAt(Point canvasPoint) const {
    auto tiles = interaction_.scene(true).tiles;
    // The tile drawn on top answers.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const auto& a, const auto& b) { return a.zIndex > b.zIndex; });
    for (const auto& tile : tiles) {
        if (!tile.rect.contains(canvasPoint)) continue;
        // A scene tile carries just the window's identifier, so the descriptor comes from the
        // inputs. If it is not there, the search goes on with the next tile below.
        for (const auto& window : interaction_.inputs().windows) {
            if (window.id == tile.window) return window;
        }
    }
    return std::nullopt;
}

void ProjectSpatialPreviewWidget::paintEvent(QPaintEvent*) {
    // Brings the tweens in line with the scene about to be drawn, so that a tile new to the scene
    // already has its motion when it is looked up below.
    followScene();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scene = interaction_.scene(reduceMotion_);
    const auto& inputs = interaction_.inputs();
    const QRectF canvas(0, 0, scene.canvas.size.width, scene.canvas.size.height);
    painter.save();
    // Keeps displays, tiles, highlights and hints out of the caption row under the canvas.
    painter.setClipRect(canvas);

    const auto displayLook = previewDisplayLook(dark_);
    for (const auto& shape : scene.displays) {
        paintRounded(painter, qtRect(shape.rect), kPreviewDisplayCornerRadius,
                     primary(dark_, displayLook.fillOpacity), primary(dark_, displayLook.borderOpacity), 1);
    }

    auto tiles = scene.tiles;
    // Lowest zIndex first, the reverse of windowAt(), so that higher tiles are painted over lower
    // ones.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const auto& a, const auto& b) { return a.zIndex < b.zIndex; });
    for (const auto& tile : tiles) {
        const auto window =
            std::find_if(inputs.windows.begin(), inputs.windows.end(),
                         [&](const WindowDescriptor& each) { return each.id == tile.window; });
        if (window == inputs.windows.end()) continue;
        const auto motion = tiles_.find(tile.window);
        // True for a tile that has tweens, even when they are at rest; without them the scene's
        // own rectangle and highlight are used.
        const bool moving = motion != tiles_.end();
        const QRectF rect = qtRect(moving ? motion->second.frame->value() : tile.rect);
        const double highlight = moving ? motion->second.highlight->value() : (tile.highlighted ? 1 : 0);
        // A held tile is dimmed only while the press can still be a click; the dimming ends once
        // the drag starts.
        const bool pressed = press_ && !press_->dragging && press_->window.id == tile.window;
        painter.save();
        painter.setOpacity(tile.opacity * (pressed ? kPreviewTilePressedOpacity : 1.0));
        QPainterPath clip;
        clip.addRoundedRect(rect, kPreviewTileCornerRadius, kPreviewTileCornerRadius);
        // Intersecting keeps the canvas clip in force; replacing it would let a tile near the edge
        // paint outside the canvas.
        painter.setClipPath(clip, Qt::IntersectClip);
        // While its tween runs, the highlight can lie between 0 and 1, so the look is computed for
        // that value instead of picked from two states.
        const auto look = previewTileLookAt(dark_, window->isMinimized, highlight);
        const QColor fill = look.fill == PreviewTileLook::Fill::controlBackground
                                ? qtColor(boardColor(BoardPaletteRole::controlBackground, dark_))
                                : qtColor(BoardColor{1, 1, 1, look.fillOpacity});
        paintRounded(painter, rect, kPreviewTileCornerRadius, fill, primary(dark_, look.outlineOpacity), 1);
        if (look.highlightOpacity > 0) {
            paintRounded(painter, rect, kPreviewTileCornerRadius, primary(dark_, look.highlightOpacity), {},
                         0);
        }

        // Measured from the animated size, so the label's parts can come and go while the tile
        // grows or shrinks.
        const auto metrics = previewLabelMetrics({rect.width(), rect.height()}, *window);
        const QRectF icon(rect.left() + metrics.padding, rect.top() + metrics.padding, metrics.iconSide,
                          metrics.iconSide);
        const QIcon application = previewWindowIcon(window->bundleIdentifier, window->processIdentifier, 16);
        // A window whose application has no icon gets a generic window symbol in the same place.
        if (application.isNull()) {
            paintBoardSymbol(painter, BoardSymbol::macwindow, icon,
                             qtColor(boardColor(BoardPaletteRole::secondary, dark_)));
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            application.paint(&painter, icon.toRect());
        }
        if (metrics.showsText) {
            const double left = icon.right() + 5;
            // The text gets what is left between the icon and the right padding. In a tile 120
            // wide starting at 0, with padding 6 and an icon side of 16, the text starts at 6 + 16
            // + 5 = 27 and is 120 - 6 - 27 = 87 wide.
            const double textWidth = rect.right() - metrics.padding - left;
            painter.setPen(qtColor(boardColor(BoardPaletteRole::primary, dark_)));
            painter.setFont(sizedFont(11, BoardFontWeight::medium));
            const QRectF nameLine(left, rect.top() + metrics.padding, textWidth, 16);
            painter.drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(QString::fromStdString(window->applicationName),
                                                              Qt::ElideRight, static_cast<int>(textWidth)));
            if (metrics.showsTitle) {
                painter.setPen(qtColor(boardColor(BoardPaletteRole::secondary, dark_)));
                painter.setFont(sizedFont(10, BoardFontWeight::regular));
                painter.drawText(
                    QRectF(left, nameLine.bottom() + 2, textWidth, 14), Qt::AlignLeft | Qt::AlignTop,
                    painter.fontMetrics().elidedText(QString::fromStdString(window->displayTitle()),
                                                     Qt::ElideRight, static_cast<int>(textWidth)));
            }
        }
        if (tile.isDropTarget)
            paintRounded(painter, rect, kPreviewTileCornerRadius, Qt::transparent, dropOutline(dark_), 2);
        // Undoes this tile's opacity and rounded clip, which would otherwise carry over to the
        // next tile.
        painter.restore();
    }

    if (scene.slotHighlight) {
        paintRounded(painter, qtRect(*scene.slotHighlight), kPreviewTileCornerRadius,
                     primary(dark_, kPreviewTargetFillOpacity), primary(dark_, kPreviewSlotOutlineOpacity),
                     1);
    }
    if (scene.displayHighlight) {
        const QRectF rect = qtRect(scene.displayHighlight->rect);
        paintRounded(painter, rect, kPreviewDisplayCornerRadius, primary(dark_, kPreviewTargetFillOpacity),
                     dropOutline(dark_), 2);
        painter.setFont(sizedFont(9, BoardFontWeight::semibold));
        const QString name = QString::fromStdString(scene.displayHighlight->name);
        const QSizeF text = painter.fontMetrics().size(Qt::TextSingleLine, name);
        // The badge adds 3 around the text and sits 3 above the display's lower edge. Text of 40
        // by 10 in a display centred at x 100 with its bottom at 200 gives a badge at (77, 181) of
        // 46 by 16, which ends at 197.
        const QRectF badge(rect.center().x() - text.width() / 2 - 3, rect.bottom() - 3 - text.height() - 6,
                           text.width() + 6, text.height() + 6);
        paintRounded(painter, badge, 3,
                     qtColor(boardColor(BoardPaletteRole::windowBackground, dark_).opacity(0.85)), {}, 0);
        painter.setPen(qtColor(boardColor(BoardPaletteRole::primary, dark_)));
        painter.drawText(badge, Qt::AlignCenter, name);
    }

    painter.setPen(qtColor(boardColor(BoardPaletteRole::secondary, dark_)));
    painter.setFont(qtFont(boardFont(BoardTextStyle::caption)));
    if (scene.hint == PreviewHint::dropWindowHere) {
        painter.drawText(qtRect(scene.hintRect).adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap,
                         QString::fromUtf8(kPreviewDropHint));
    } else if (scene.hint == PreviewHint::positionsUnavailable) {
        painter.drawText(canvas, Qt::AlignCenter, QString::fromUtf8(kPreviewPositionsUnavailable));
    }
    // Lifts the canvas clip, since the caption row lies below the canvas and would be cut away.
    painter.restore();

    if (!scene.caption.empty()) {
        const QRectF row(0, height() - captionHeight, width(), captionHeight);
        paintBoardSymbol(painter, BoardSymbol::display, QRectF(row.left(), row.top() + 2, 10, 10),
                         qtColor(boardColor(BoardPaletteRole::secondary, dark_)));
        painter.setFont(qtFont(boardFont(BoardTextStyle::caption2)));
        painter.drawText(
            row.adjusted(14, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
            painter.fontMetrics().elidedText(QString::fromStdString(scene.caption), Qt::ElideRight,
                                             static_cast<int>(row.width() - 14)));
    }
}

void ProjectSpatialPreviewWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const Point point = canvasPoint(event->position());
    if (const auto window = windowAt(point); window && interaction_.inputs().enabled) {
        // Keeps a copy of the descriptor, so the gesture goes on with the window as it was pressed
        // even if the inputs change meanwhile.
        press_ = Press{*window, point, false};
        update();
    }
    // A left press beside the tiles, or on a disabled miniature, is accepted too and does not
    // travel on to the parent.
    event->accept();
}

void ProjectSpatialPreviewWidget::mouseMoveEvent(QMouseEvent* event) {
    const Point point = canvasPoint(event->position());
    if (press_) {
        if (!press_->dragging &&
            std::hypot(point.x - press_->start.x, point.y - press_->start.y) >= dragStartDistance) {
            press_->dragging = true;
        }
        if (press_->dragging) interaction_.gestureChanged(press_->window, press_->start, point);
        return event->accept();
    }
    const auto window = windowAt(point);
    const std::optional<WindowIdentifier> under = window ? std::optional(window->id) : std::nullopt;
    // Only a change of window is reported. Going from tile A straight to tile B ends A's hover
    // before B's begins, and moves within one tile cause no calls.
    if (under == hovered_) return;
    if (hovered_) interaction_.hover(*hovered_, false);
    hovered_ = under;
    if (hovered_) interaction_.hover(*hovered_, true);
    update();
}

void ProjectSpatialPreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !press_) return QWidget::mouseReleaseEvent(event);
    const Press press = *press_;
    // Cleared before the interaction is told, so a change callback that runs during those calls no
    // longer finds a press.
    press_.reset();
    const Point point = canvasPoint(event->position());
    if (press.dragging) {
        interaction_.gestureEnded(press.window, press.start, point);
        interaction_.gestureInactive();
    } else if (const auto window = windowAt(point); window && window->id == press.window.id) {
        interaction_.click(press.window);
    }
    update();
    event->accept();
}

void ProjectSpatialPreviewWidget::leaveEvent(QEvent* event) {
    // No further move events arrive once the pointer is outside, so the hover has to be ended
    // here.
    if (hovered_) interaction_.hover(*hovered_, false);
    hovered_.reset();
    update();
    QWidget::leaveEvent(event);
}

void ProjectSpatialPreviewWidget::contextMenuEvent(QContextMenuEvent* event) {
    const auto window = windowAt(canvasPoint(event->pos()));
    const auto menu = window ? interaction_.displayMenu(*window) : std::nullopt;
    if (!menu) return;
    auto* popup = new QMenu(this);
    // The menu outlives this handler, so it deletes itself when it closes.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    QMenu* displays = popup->addMenu(boardSymbolIcon(BoardSymbol::display2, palette().color(QPalette::Text)),
                                     QString::fromUtf8(kMoveToDisplayTitle));
    displays->setEnabled(menu->enabled);
    for (const auto& item : menu->items) {
        QAction* action = displays->addAction(QString::fromStdString(item.title));
        action->setEnabled(item.enabled);
        // The window and the display identifier are captured by value, because the locals are gone
        // by the time an item is chosen. Passing this widget as the context drops the connection
        // if the widget is destroyed first.
        QObject::connect(action, &QAction::triggered, this, [this, chosen = *window, id = item.displayID] {
            interaction_.chooseDisplay(chosen, id);
        });
    }
    popupMenuAt(*popup, event->globalPos());
}

void ProjectSpatialPreviewWidget::keyPressEvent(QKeyEvent* event) {
    // Escape is taken only while a button is down; otherwise the key goes on to the base class, so
    // the surroundings can use it.
    if (event->key() != Qt::Key_Escape || !press_) return QWidget::keyPressEvent(event);
    interaction_.escape();
    event->accept();
}

void ProjectSpatialPreviewWidget::resizeEvent(QResizeEvent* event) {
    updateCanvasFrame();
    followScene();
    QWidget::resizeEvent(event);
}

// A move shifts the canvas within the board without changing its size, so only the published frame
// is updated.
void ProjectSpatialPreviewWidget::moveEvent(QMoveEvent* event) {
    updateCanvasFrame();
    QWidget::moveEvent(event);
}

void ProjectSpatialPreviewWidget::hideEvent(QHideEvent* event) {
    // The release may never reach a hidden widget, so the press is dropped without a click or a
    // gesture end, and the interaction learns of it through disappeared().
    press_.reset();
    interaction_.disappeared();
    QWidget::hideEvent(event);
}

bool ProjectSpatialPreviewWidget::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const Point point = canvasPoint(help->pos());
    // The general text is the fallback. A tile under the pointer decides the text alone; otherwise
    // a display shape replaces it, and the caption row has the last word.
    QString text = QString::fromUtf8(kPreviewTooltip);
    if (const auto window = windowAt(point)) {
        text = QString::fromStdString(SpatialPreviewInteraction::tileTooltip(*window));
    } else {
        for (const auto& shape : interaction_.scene(true).displays) {
            if (shape.rect.contains(point)) text = QString::fromStdString(shape.tooltip);
        }
        const auto scene = interaction_.scene(true);
        // Tested against the widget's height, because the row lies below the canvas: in a widget
        // 114 high it starts at y 100.
        if (!scene.captionTooltip.empty() && point.y >= height() - captionHeight) {
            text = QString::fromStdString(scene.captionTooltip);
        }
    }
    QToolTip::showText(help->globalPos(), wrappedLiteralToolTip(text), this);
    return true;
}

}  // namespace quorvane
