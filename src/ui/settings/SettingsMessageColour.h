#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <optional>

namespace quorvane {

// The colours of the settings pages' message lines.
inline const QColor settingsErrorColour{255, 59, 48};
inline const QColor settingsWarningColour{255, 149, 0};

// Draws `label`'s text in `colour`, or in the secondary colour when none is given.
inline void setSettingsMessageColour(QLabel& label, std::optional<QColor> colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour.value_or(palette.color(QPalette::PlaceholderText)));
    label.setPalette(palette);
}

}  // namespace quorvane
