#pragma once

#include <string_view>

namespace quorvane {

// Why a display arrangement control refused to act; each case has one fixed user text.
enum class DisplayControlsError { unavailable, staleTopology, noMatchingArrangement, partialRecovery };

std::string_view message(DisplayControlsError error);

}  // namespace quorvane
