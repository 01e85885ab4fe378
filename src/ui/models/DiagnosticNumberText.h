#pragma once

#include <string>

#include "platform/Geometry.h"

// Numbers and rectangles as the diagnostics write them.
namespace quorvane {

// The shortest decimal text that reads back exactly, with at least one fraction digit: "2.0", "12.5".
std::string diagnosticDecimalText(double value);

// "(x, y, width, height)", each number as above.
std::string diagnosticFrameText(const Rect& frame);

}  // namespace quorvane
