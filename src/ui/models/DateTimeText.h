#pragma once

#include <string>

#include "model/Timestamp.h"

namespace quorvane {

// A stored date as the user reads it: the abbreviated date (month abbreviated, day and year) and the
// standard time (hours, minutes and seconds). An empty locale or time zone means the user's own.
std::string abbreviatedDateTimeText(Timestamp date, const std::string& locale = {},
                                    const std::string& timeZone = {});

}  // namespace quorvane
