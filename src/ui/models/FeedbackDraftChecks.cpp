#include "ui/models/FeedbackDraftChecks.h"

#include "model/UnicodeText.h"

namespace quorvane {
namespace {

bool isWithinLimits(std::string_view trimmed) {
    // Bytes first: a character is at least one byte, so a long text never needs counting clusters.
    return trimmed.size() <= kFeedbackMessageByteLimit &&
           characterCount(trimmed) <= kFeedbackMessageCharacterLimit;
}

}  // namespace

std::string_view feedbackCategoryTitle(FeedbackDraft::Category category) {
    switch (category) {
        case FeedbackDraft::Category::issue:
            return "Report a problem";
        case FeedbackDraft::Category::idea:
            return "Suggest an idea";
        case FeedbackDraft::Category::other:
            return "Something else";
    }
    return {};
}

std::string_view feedbackCategoryRawValue(FeedbackDraft::Category category) {
    switch (category) {
        case FeedbackDraft::Category::issue:
            return "issue";
        case FeedbackDraft::Category::idea:
            return "idea";
        case FeedbackDraft::Category::other:
            return "other";
    }
    return {};
}

std::optional<FeedbackDraft::Category> feedbackCategoryFromRawValue(std::string_view raw) {
    for (auto category :
         {FeedbackDraft::Category::issue, FeedbackDraft::Category::idea, FeedbackDraft::Category::other}) {
        if (feedbackCategoryRawValue(category) == raw) return category;
    }
    return std::nullopt;
}

std::string_view trimmedFeedbackMessage(const FeedbackDraft& draft) {
    return trimmingWhitespaceAndNewlines(draft.message);
}

std::optional<std::string> feedbackValidationMessage(const FeedbackDraft& draft) {
    const auto trimmed = trimmedFeedbackMessage(draft);
    if (trimmed.empty() || isWithinLimits(trimmed)) return std::nullopt;
    return "Your feedback is too long. Shorten it before sending.";
}

bool canSendFeedback(const FeedbackDraft& draft) {
    const auto trimmed = trimmedFeedbackMessage(draft);
    return !trimmed.empty() && isWithinLimits(trimmed);
}

std::string feedbackCopyText(const FeedbackDraft& draft, const FeedbackAppDetails& details) {
    std::string text = "Quorvane feedback \u2014 ";
    text += feedbackCategoryTitle(draft.category);
    text += "\n\n";
    text += trimmedFeedbackMessage(draft);
    if (draft.includesAppDetails) {
        const auto summary = details.summary();
        if (!summary.empty()) text += "\n\n" + summary;
    }
    return text;
}

}  // namespace quorvane
