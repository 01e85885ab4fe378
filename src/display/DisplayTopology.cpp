/*
 * Equality for the display types is built from small parts: a signature compares its displays, a
 * display compares its probe and its two frames, and numbers and rectangles go through helpers
 * that count not-a-number as equal to itself. With plain comparison, a platform value stuck at
 * not-a-number would look like a change at every reading.
 */
#include "display/DisplayTopology.h"

#include <cmath>

namespace quorvane {
namespace {

// Equal values, or a not-a-number on both sides.
bool sameNumber(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameNumber(const std::optional<double>& a, const std::optional<double>& b) {
    // When either side is absent, the pair is equal only if both are, so the dereferences below
    // are reached with two values.
    if (!a || !b) return a.has_value() == b.has_value();
    return sameNumber(*a, *b);
}

bool sameRect(const std::optional<Rect>& a, const std::optional<Rect>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    // Two rectangles stored differently are equal when their standardised forms agree.
    const Rect x = a->standardized();
    const Rect y = b->standardized();
    return sameNumber(x.origin.x, y.origin.x) && sameNumber(x.origin.y, y.origin.y) &&
           sameNumber(x.size.width, y.size.width) && sameNumber(x.size.height, y.size.height);
}

}  // namespace

bool operator==(const DisplayProbe& a, const DisplayProbe& b) {
    return a.runtimeID == b.runtimeID && a.name == b.name && a.evidence == b.evidence &&
           sameRect(a.appKitFrame, b.appKitFrame) && sameRect(a.appKitVisibleFrame, b.appKitVisibleFrame) &&
           sameNumber(a.scale, b.scale) && sameNumber(a.rotation, b.rotation) &&
           a.isInMirrorSet == b.isInMirrorSet && a.mirrorsDisplayID == b.mirrorsDisplayID;
}

bool operator==(const TopologyDisplay& a, const TopologyDisplay& b) {
    return a.probe == b.probe && a.identity == b.identity && a.isPrimary == b.isPrimary &&
           sameRect(a.frame, b.frame) && sameRect(a.visibleFrame, b.visibleFrame);
}

bool operator==(const DisplayGeometrySignature& a, const DisplayGeometrySignature& b) {
    return sameNumber(a.primaryScreenTop, b.primaryScreenTop) && a.displays == b.displays &&
           a.issues == b.issues;
}

}  // namespace quorvane
