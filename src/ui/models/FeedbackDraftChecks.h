#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/FeedbackDraft.h"
#include "ui/models/FeedbackAppDetails.h"

namespace quorvane {

// The limits of a feedback message, both on the trimmed text.
inline constexpr std::size_t kFeedbackMessageCharacterLimit = 3000;
inline constexpr std::size_t kFeedbackMessageByteLimit = 3000;

// "Report a problem", "Suggest an idea", "Something else".
std::string_view feedbackCategoryTitle(FeedbackDraft::Category category);
// The category's JSON form: "issue", "idea", "other".
std::string_view feedbackCategoryRawValue(FeedbackDraft::Category category);
std::optional<FeedbackDraft::Category> feedbackCategoryFromRawValue(std::string_view raw);

// The message without surrounding white space and line breaks: what every check, the copy text and the
// request use.
std::string_view trimmedFeedbackMessage(const FeedbackDraft& draft);

// The "too long" text when the trimmed message is over a limit; none when it is empty or within both.
std::optional<std::string> feedbackValidationMessage(const FeedbackDraft& draft);

// The trimmed message is not empty and within both limits.
bool canSendFeedback(const FeedbackDraft& draft);

// The text the form puts on the clipboard; the limits are not checked.
std::string feedbackCopyText(const FeedbackDraft& draft, const FeedbackAppDetails& details);

}  // namespace quorvane
