#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace quorvane {

// The text styles and tones the workspace inspector uses.
enum class InspectorTextStyle { title2, headline, body, callout, caption, caption2, monospacedCaption };
enum class InspectorTone { primary, secondary, orange, red, green };

QFont inspectorFont(InspectorTextStyle style);
QLabel* makeInspectorLabel(const QString& text, InspectorTextStyle style, InspectorTone tone,
                           QWidget* parent = nullptr);
void setInspectorTone(QLabel& label, InspectorTone tone);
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
