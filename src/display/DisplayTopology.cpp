#include "display/DisplayTopology.h"

namespace quorvane {
namespace {

bool sameRect(const std::optional<Rect>& a, const std::optional<Rect>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return a->standardized() == b->standardized();
}

}  // namespace

bool operator==(const DisplayProbe& a, const DisplayProbe& b) {
    return a.runtimeID == b.runtimeID && a.name == b.name && a.evidence == b.evidence &&
           sameRect(a.appKitFrame, b.appKitFrame) && sameRect(a.appKitVisibleFrame, b.appKitVisibleFrame) &&
           a.scale == b.scale && a.rotation == b.rotation && a.isInMirrorSet == b.isInMirrorSet &&
           a.mirrorsDisplayID == b.mirrorsDisplayID;
}

bool operator==(const TopologyDisplay& a, const TopologyDisplay& b) {
    return a.probe == b.probe && a.identity == b.identity && a.isPrimary == b.isPrimary &&
           sameRect(a.frame, b.frame) && sameRect(a.visibleFrame, b.visibleFrame);
}

}  // namespace quorvane
