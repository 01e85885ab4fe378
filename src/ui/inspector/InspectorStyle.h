#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QString>

#include "ui/models/InspectorTone.h"

class QLabel;
class QVBoxLayout;

namespace quorvane {

// The text styles and tones the workspace inspector uses.
enum class InspectorTextStyle { title2, headline, body, callout, caption, caption2, monospacedCaption };

QFont inspectorFont(InspectorTextStyle style);
QLabel* makeInspectorLabel(const QString& text, InspectorTextStyle style, InspectorTone tone,
                           QWidget* parent = nullptr);
void setInspectorTone(QLabel& label, InspectorTone tone);
// The colour of a tone where text is painted rather than set on a label.
QColor inspectorToneColor(InspectorTone tone, const QWidget& widget);
// A symbol of the kit's tables or a project's symbol, drawn in `color` at `side` pixels.
QIcon inspectorSymbolIcon(const QString& symbolName, const QColor& color, int side = 16);
// A symbol followed by its text, as one label.
QString inspectorSymbolText(const QString& symbolName, const QString& text);

// A card of the inspector: 16 pt padding on a rounded rectangle (radius 12) of a faint fill.
class InspectorCard : public QFrame {
public:
    explicit InspectorCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvane
