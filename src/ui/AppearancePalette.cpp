/*
 * Defines fixed dark and light Qt palettes and installs one on the application when the preference
 * names it. Each builder starts from a default QPalette and overrides chosen roles. The getter and
 * the installer share these builders, so both give the same colours.
 */
#include "ui/AppearancePalette.h"

#include <QApplication>
#include <QColor>
#include <QPalette>

namespace quorvane {

namespace {

// Base is darker than Window here (0x1e is 30, 0x2b is 43), so input fields look sunken into their
// surroundings.
QPalette darkPalette() {
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1e, 0x1e, 0x20);
    const QColor text(0xe8, 0xe8, 0xea);
    const QColor highlight(0x3d, 0x7a, 0xd6);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    // setColor without a group writes the active, inactive and disabled groups alike, so these
    // three must come after the general text colours or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7a, 0x7a, 0x7e));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7a, 0x7a, 0x7e));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7a, 0x7a, 0x7e));
    return palette;
}

// The contrast runs the other way from the dark palette: white fields (255) on a slightly grey
// window (0xf2 is 242).
QPalette lightPalette() {
    QPalette palette;
    const QColor window(0xf2, 0xf2, 0xf4);
    const QColor text(0x1d, 0x1d, 0x1f);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, window);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd0));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::PlaceholderText, QColor(0x8e, 0x8e, 0x93));
    return palette;
}

}  // namespace

QPalette appearancePalette(bool dark) { return dark ? darkPalette() : lightPalette(); }

// The comparison is exact and case-sensitive, so "Dark" is handled like "system" and sets nothing.
void applyAppearance(QApplication& application, std::string_view preference) {
    // Qt 6.4 cannot read the desktop's colour scheme, so "system" leaves the platform palette alone.
    if (preference == "dark") {
        application.setPalette(darkPalette());
    } else if (preference == "light") {
        application.setPalette(lightPalette());
    }
}

}  // namespace quorvane
