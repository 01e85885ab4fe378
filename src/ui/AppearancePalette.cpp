#include "ui/AppearancePalette.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

#include "ui/board/QtBoardDesign.h"
#include "ui/models/BoardPalette.h"

namespace quorvane {

namespace {

// `color` laid over the opaque `background`.
QColor over(const BoardColor& color, const BoardColor& background) {
    const auto mix = [&](double a, double b) { return a * color.alpha + b * (1 - color.alpha); };
    return qtColor({mix(color.red, background.red), mix(color.green, background.green),
                    mix(color.blue, background.blue), 1});
}

}  // namespace

QPalette appearancePalette(bool dark) {
    const auto role = [dark](BoardPaletteRole r) { return boardColor(r, dark); };
    const BoardColor window = role(BoardPaletteRole::windowBackground);
    const BoardColor base = role(BoardPaletteRole::controlBackground);
    const QColor text = over(role(BoardPaletteRole::primary), window);
    const QColor disabled = over(role(BoardPaletteRole::tertiary), window);
    QPalette palette;
    palette.setColor(QPalette::Window, qtColor(window));
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, qtColor(base));
    palette.setColor(QPalette::AlternateBase, qtColor(window));
    palette.setColor(QPalette::ToolTipBase, qtColor(base));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, qtColor(window));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, qtColor(role(BoardPaletteRole::destructive)));
    palette.setColor(QPalette::Highlight, qtColor(role(BoardPaletteRole::accent)));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, over(role(BoardPaletteRole::secondary), window));
    for (const auto group : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, group, disabled);
    return palette;
}

void applyAppearance(QApplication& application, bool dark) {
    application.setPalette(appearancePalette(dark));
}

}  // namespace quorvane
