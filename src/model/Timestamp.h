#pragma once

namespace quorvane {

// A point in time as stored: seconds since 2001-01-01 00:00:00 UTC.
using Timestamp = double;

}  // namespace quorvane
