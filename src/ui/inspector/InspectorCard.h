#pragma once

class QPainter;
class QWidget;

namespace quorvane {

// The inspector's card background over the whole widget: a rounded rectangle of radius 12 in a faint fill
// (the quaternary fill at half opacity).
void paintInspectorCard(QPainter& painter, const QWidget& widget);

}  // namespace quorvane
