#pragma once

namespace quorvane {

// The inspector's text tones: the text's own colour, secondary, and the three signal colours.
enum class InspectorTone { primary, secondary, green, orange, red };

}  // namespace quorvane
