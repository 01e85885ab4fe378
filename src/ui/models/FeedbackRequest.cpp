/*
 * Builds the record for one feedback submission from a draft, compares such a record with a later
 * draft, and converts it to and from JSON. make and matches apply the same trimming and the same
 * rule for version details, so a request matches the draft it was made from until content that
 * would be sent changes. Reading is strict about required keys and value types.
 */
#include "ui/models/FeedbackRequest.h"

#include <nlohmann/json.hpp>

#include "ui/models/FeedbackDraftChecks.h"

namespace quorvane {
namespace {

bool wantsDetails(const FeedbackDraft& draft, const std::optional<FeedbackAppDetails>& details) {
    // Both conditions count: details must be supplied and the draft must ask for them. make and
    // matches share this test so that they cannot disagree.
    return details.has_value() && draft.includesAppDetails;
}

std::optional<std::string> optionalString(const nlohmann::json& object, const char* key, bool& ok) {
    const auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (!it->is_string()) {
        // `ok` is only ever lowered, so one flag can serve several calls. A missing key leaves it
        // alone, while a present key of another type, JSON null included, clears it.
        ok = false;
        return std::nullopt;
    }
    return it->get<std::string>();
}

}  // namespace

FeedbackRequest FeedbackRequest::make(Uuid requestID, const FeedbackDraft& draft,
                                      const std::optional<FeedbackAppDetails>& details) {
    FeedbackRequest request{.requestID = requestID,
                            .category = draft.category,
                            .message = std::string(trimmedFeedbackMessage(draft)),
                            .appVersion = std::nullopt,
                            .osVersion = std::nullopt};
    if (wantsDetails(draft, details)) {
        request.appVersion = details->appVersion;
        request.osVersion = details->osVersion;
    }
    return request;
}

bool FeedbackRequest::matches(const FeedbackDraft& draft,
                              const std::optional<FeedbackAppDetails>& details) const {
    if (category != draft.category) return false;
    // The stored message was trimmed by make, so the draft is trimmed here too; an edit that
    // trimming removes still counts as the same request.
    if (message != trimmedFeedbackMessage(draft)) return false;
    if (wantsDetails(draft, details)) {
        return appVersion == details->appVersion && osVersion == details->osVersion;
    }
    // Without wanted details the request must hold no versions. Switching the details off after a
    // send that carried them is therefore a mismatch.
    return !appVersion && !osVersion;
}

std::string FeedbackRequest::json() const {
    auto object = nlohmann::json::object();
    object["requestID"] = requestID.uuidString();
    object["category"] = std::string(feedbackCategoryRawValue(category));
    object["message"] = message;
    if (appVersion) object["appVersion"] = *appVersion;
    if (osVersion) object["osVersion"] = *osVersion;
    // The library's default object type sorts its keys, so the output order does not follow the
    // assignments above.
    return object.dump();
}

std::optional<FeedbackRequest> FeedbackRequest::fromJSON(std::string_view text) {
    // With exceptions turned off, malformed text yields a discarded value, which fails the object
    // test below just as an array or a number would.
    const auto object = nlohmann::json::parse(text, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    bool ok = true;
    const auto id = optionalString(object, "requestID", ok);
    const auto category = optionalString(object, "category", ok);
    const auto message = optionalString(object, "message", ok);
    auto appVersion = optionalString(object, "appVersion", ok);
    auto osVersion = optionalString(object, "osVersion", ok);
    // The two versions may be absent, but a wrongly typed one still rejects the whole record
    // through `ok`.
    if (!ok || !id || !category || !message) return std::nullopt;
    const auto uuid = Uuid::parse(*id);
    const auto decodedCategory = feedbackCategoryFromRawValue(*category);
    if (!uuid || !decodedCategory) return std::nullopt;
    return FeedbackRequest{.requestID = *uuid,
                           .category = *decodedCategory,
                           .message = *message,
                           .appVersion = std::move(appVersion),
                           .osVersion = std::move(osVersion)};
}

}  // namespace quorvane
