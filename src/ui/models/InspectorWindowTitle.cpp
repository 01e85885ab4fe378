#include "ui/models/InspectorWindowTitle.h"

#include "persistence/DiagnosticTexts.h"

namespace quorvane {

std::string inspectorWindowTitle(const WindowDescriptor& window) {
    if (!window.title || window.title->empty()) return "Untitled";
    return privacySafeWindowTitle(window.title, window.document, window.accessibilityIdentifier);
}

}  // namespace quorvane
