/*
 * Holds the rules and texts of a feedback draft. Validation, the send check and the copy text all
 * start from the same trimmed message, so surrounding white space never counts towards a limit or
 * reaches the clipboard.
 */
#include "ui/models/FeedbackDraftChecks.h"

#include "model/UnicodeText.h"

namespace quorvane {
namespace {

// Both limits are 3000, so the byte count decides: 1500 two-byte letters fit, while 1501 make 3002
// bytes and do not.
bool isWithinLimits(std::string_view trimmed) {
    // Bytes first: a character is at least one byte, so a long text never needs counting clusters.
    return trimmed.size() <= kFeedbackMessageByteLimit &&
           characterCount(trimmed) <= kFeedbackMessageCharacterLimit;
}

struct CategoryNames {
    FeedbackDraft::Category category;
    std::string_view raw;
    std::string_view title;
};

// In the order of the type picker's segments.
constexpr CategoryNames kCategoryNames[] = {
    {FeedbackDraft::Category::issue, "issue", "Report a problem"},
    {FeedbackDraft::Category::idea, "idea", "Suggest an idea"},
    {FeedbackDraft::Category::other, "other", "Something else"},
};

// Indexes the table by enumerator value, so its rows must keep the order of the enumerators,
// counted from zero.
const CategoryNames& namesOf(FeedbackDraft::Category category) {
    return kCategoryNames[static_cast<std::size_t>(category)];
}

}  // namespace

std::string_view feedbackCategoryTitle(FeedbackDraft::Category category) {
    return namesOf(category).title;
}

std::string_view feedbackCategoryRawValue(FeedbackDraft::Category category) {
    return namesOf(category).raw;
}

// The match is exact and case-sensitive: "idea" is found, "Idea" gives none.
std::optional<FeedbackDraft::Category> feedbackCategoryFromRawValue(std::string_view raw) {
    for (const auto& names : kCategoryNames) {
        if (names.raw == raw) return names.category;
    }
    return std::nullopt;
}

// Returns a view, so the draft must outlive it unchanged.
std::string_view trimmedFeedbackMessage(const FeedbackDraft& draft) {
    return trimmingWhitespaceAndNewlines(draft.message);
}

std::optional<std::string> feedbackValidationMessage(const FeedbackDraft& draft) {
    const auto trimmed = trimmedFeedbackMessage(draft);
    // An empty message gets no text here, yet canSendFeedback still refuses it.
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
        // Skipping an empty summary avoids trailing blank lines.
        if (!summary.empty()) text += "\n\n" + summary;
    }
    return text;
}

}  // namespace quorvane
