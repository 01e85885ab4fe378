#pragma once

#include <string_view>

class QApplication;
class QPalette;

namespace quorvane {

// The user's appearance choice ("appearancePreference"): "light" and "dark" set the application's
// palette; "system" (also when absent or unknown) keeps the platform's.
void applyAppearance(QApplication& application, std::string_view preference);

// The application's own light or dark palette.
QPalette appearancePalette(bool dark);

}  // namespace quorvane
