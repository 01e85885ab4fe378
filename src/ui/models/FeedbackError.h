#pragma once

#include <string_view>

namespace quorvane {

// The failures of a feedback submission, each with one message for people.
enum class FeedbackError {
    unavailable,
    invalidConfiguration,
    invalidResponse,
    invalidRequest,
    requestConflict,
    rateLimited
};

std::string_view feedbackErrorMessage(FeedbackError error);

}  // namespace quorvane
