#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/FeedbackDraft.h"
#include "platform/Uuid.h"
#include "ui/models/FeedbackAppDetails.h"

namespace quorvane {

// The record sent to the feedback service.
struct FeedbackRequest {
    Uuid requestID;
    FeedbackDraft::Category category = FeedbackDraft::Category::issue;
    std::string message;  // trimmed
    std::optional<std::string> appVersion;
    std::optional<std::string> osVersion;

    // The request for `draft` under `requestID`; the versions only when details are given and the draft
    // includes them.
    static FeedbackRequest make(Uuid requestID, const FeedbackDraft& draft,
                                const std::optional<FeedbackAppDetails>& details);

    // Whether this already submitted request still carries the draft's content (the ID is not compared).
    bool matches(const FeedbackDraft& draft, const std::optional<FeedbackAppDetails>& details) const;

    // Compact JSON; absent versions are left out; the ID in upper-case canonical form.
    std::string json() const;
    static std::optional<FeedbackRequest> fromJSON(std::string_view text);

    friend bool operator==(const FeedbackRequest&, const FeedbackRequest&) = default;
};

}  // namespace quorvane
