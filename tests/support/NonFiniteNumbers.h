#pragma once

#include <limits>

// The numbers that geometry and frames must reject or survive, shared by the tests that build one translation
// unit together.
namespace quorvane {

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kLargest = std::numeric_limits<double>::max();

}  // namespace quorvane
