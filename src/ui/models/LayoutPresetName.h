#pragma once

#include <string_view>

#include "model/ProjectLayoutConfiguration.h"

namespace quorvane {

// The preset's name wherever a view shows it ("Keep my layout", "Side by side", ...).
std::string_view layoutPresetDisplayName(LayoutPreset preset);

}  // namespace quorvane
