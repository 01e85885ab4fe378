#pragma once

#include <string>

#include "windows/WindowDescriptor.h"

namespace quorvane {

// A window's title in the inspector's rows and messages: "Untitled" without a title or with an empty one,
// else the privacy-safe form of the title beside the window's document and accessibility identifier.
std::string inspectorWindowTitle(const WindowDescriptor& window);

}  // namespace quorvane
