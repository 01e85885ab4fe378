#pragma once

#include "ui/models/FeedbackAppDetails.h"

namespace quorvane {

// This build's version and the running system's, read afresh on each call.
FeedbackAppDetails currentFeedbackAppDetails();

}  // namespace quorvane
