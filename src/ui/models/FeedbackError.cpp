/*
 * Maps each feedback error to the sentence shown to the user; errors that differ only in technical
 * cause share one text.
 */
#include "ui/models/FeedbackError.h"

namespace quorvane {

std::string_view feedbackErrorMessage(FeedbackError error) {
    switch (error) {
        case FeedbackError::unavailable:
        case FeedbackError::invalidConfiguration:
        case FeedbackError::invalidResponse:
            return "Feedback couldn\u2019t be sent. Check your connection and try again.";
        case FeedbackError::invalidRequest:
            return "That feedback could not be sent. Shorten the message and try again.";
        case FeedbackError::requestConflict:
            return "That feedback submission is already in use. Edit the message and try again.";
        case FeedbackError::rateLimited:
            return "Too many feedback submissions. Wait a minute and try again.";
    }
    // Only a value outside the enumerators gets here and yields an empty text; without a default,
    // compilers can warn about an unhandled error.
    return {};
}

}  // namespace quorvane
