#pragma once

#include <optional>
#include <string>

#include "platform/Uuid.h"

namespace quorvane {

// A feedback message being written, as the feedback form edits it.
struct FeedbackDraft {
    enum class Category { issue, idea, other };

    Category category = Category::issue;
    std::string message;
    bool includesAppDetails = false;
    // The request last submitted for this content; none for a draft not yet sent.
    std::optional<Uuid> pendingRequestID;

    friend bool operator==(const FeedbackDraft&, const FeedbackDraft&) = default;
};

}  // namespace quorvane
