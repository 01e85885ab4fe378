#pragma once

#include <QPalette>

class QApplication;

namespace quorvane {

// The light or the dark palette, made from the board's palette roles.
QPalette appearancePalette(bool dark);

// Gives the application the light or the dark palette, both made from the board's palette roles.
void applyAppearance(QApplication& application, bool dark);

}  // namespace quorvane
