#include "ui/models/DiagnosticNumberText.h"

#include <charconv>

namespace quorvane {

std::string diagnosticDecimalText(double value) {
    char buffer[48];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, written.ptr);
    if (text.find_first_of(".einfa") == std::string::npos) text += ".0";
    return text;
}

std::string diagnosticFrameText(const Rect& frame) {
    return "(" + diagnosticDecimalText(frame.origin.x) + ", " + diagnosticDecimalText(frame.origin.y) + ", " +
           diagnosticDecimalText(frame.size.width) + ", " + diagnosticDecimalText(frame.size.height) + ")";
}

}  // namespace quorvane
