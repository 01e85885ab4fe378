/*
 * Sends a feedback request as an HTTPS POST and turns the answer into a send result. send refuses
 * an unusable base address before any traffic, maps transport outcomes directly, and hands a real
 * response to judge. judge checks where the response came from, its size and its JSON before it
 * looks at the status code, so a malformed body outranks any status.
 */
#include "ui/models/HTTPFeedbackClient.h"

#include <nlohmann/json.hpp>

#include "platform/HttpsPosting.h"

namespace quorvane {
namespace {

// The service's answer; every key may be missing, a key of the wrong type fails.
struct FeedbackResponse {
    std::optional<bool> accepted;
    std::optional<std::string> error;
};

std::optional<FeedbackResponse> decodeResponse(const std::string& body) {
    const auto object = nlohmann::json::parse(body, nullptr, false);
    if (!object.is_object()) return std::nullopt;
    FeedbackResponse response;
    // `duplicate` is checked for its type only and its value is dropped, so an accepted answer
    // counts as accepted whether or not it is marked a duplicate.
    for (const char* key : {"accepted", "duplicate"}) {
        const auto it = object.find(key);
        if (it == object.end()) continue;
        if (!it->is_boolean()) return std::nullopt;
        if (std::string_view(key) == "accepted") response.accepted = it->get<bool>();
    }
    if (const auto it = object.find("error"); it != object.end()) {
        if (!it->is_string()) return std::nullopt;
        response.error = it->get<std::string>();
    }
    return response;
}

}  // namespace

HTTPFeedbackClient::HTTPFeedbackClient(std::optional<HttpsURL> baseURL, HttpsPosting& poster,
                                       Timeouts timeouts)
    : baseURL_(std::move(baseURL)), poster_(poster), timeouts_(timeouts) {}

std::optional<HttpsURL> HTTPFeedbackClient::serviceBaseURL(std::string_view configured) {
    if (configured.empty()) return std::nullopt;
    return HttpsURL::parse(configured);
}

bool HTTPFeedbackClient::isAcceptableBaseURL(const HttpsURL& url) {
    // isSetUp and send both use this test, so the form offers sending only where send would get
    // past its own check.
    return url.scheme == "https" && !url.host.empty() && !url.hasUserInfo;
}

bool HTTPFeedbackClient::isExpectedResponseURL(const HttpsURL& response, const HttpsURL& base) {
    // The path is not compared: a final address elsewhere on the same host and port passes, while
    // another host, another port or plain HTTP does not.
    return response.scheme == "https" && response.host == base.host && response.port == base.port;
}

bool HTTPFeedbackClient::isSetUp() const {
    return baseURL_ && isAcceptableBaseURL(*baseURL_);
}

Task<FeedbackSendResult> HTTPFeedbackClient::send(FeedbackRequest request) {
    // Passing this check also guarantees that baseURL_ holds a value when judge dereferences it.
    if (!baseURL_ || !isAcceptableBaseURL(*baseURL_))
        co_return FeedbackSendResult::failed(FeedbackError::invalidConfiguration);
    HttpsPostRequest post{
        .url = baseURL_->appendingPathComponent("v1/feedback").text(),
        .headers = {{"Content-Type", "application/json"}, {"User-Agent", "Quorvane"}},
        .body = request.json(),
        .responseBodyCap = kFeedbackResponseBodyCap,
        .transferTimeout = timeouts_.transfer,
        .exchangeDeadline = timeouts_.exchange,
    };
    // The coroutine uses this object again after the wait, so the client must live until the send
    // ends; the submission controller's task holds a shared pointer for that.
    const HttpsPostResult result = co_await poster_.post(std::move(post));
    switch (result.kind) {
        case HttpsPostResult::Kind::cancelled:
            co_return FeedbackSendResult::cancelled();
        case HttpsPostResult::Kind::failed:
            co_return FeedbackSendResult::failed(FeedbackError::unavailable);
        case HttpsPostResult::Kind::response:
            break;
    }
    co_return judge(result.response);
}

FeedbackSendResult HTTPFeedbackClient::judge(const HttpsPostResponse& response) const {
    const auto invalid = FeedbackSendResult::failed(FeedbackError::invalidResponse);
    const auto url = HttpsURL::parse(response.finalURL);
    if (!url || !isExpectedResponseURL(*url, *baseURL_)) return invalid;
    // The size is tested as well as the flag, so an oversized body is refused even when the poster
    // did not mark it.
    if (response.bodyExceedsCap || response.body.size() > kFeedbackResponseBodyCap) return invalid;
    const auto body = decodeResponse(response.body);
    // This applies to every status: a 502 with an HTML page gives invalidResponse, while a 502
    // with an empty JSON object gives unavailable.
    if (!body) return invalid;

    const auto codeIs = [&](std::string_view code) { return body->error == code; };
    switch (response.status) {
        case 200:
            // A missing `accepted` compares unequal to true, so a 200 without it is invalid, just
            // like an explicit false.
            return body->accepted == true ? FeedbackSendResult::accepted() : invalid;
        case 429:
            // Status and error code must agree. A 429 with "rate_limited" gives rateLimited, but a
            // 429 with another code or none falls through to unavailable.
            if (codeIs("rate_limited")) return FeedbackSendResult::failed(FeedbackError::rateLimited);
            break;
        case 409:
            if (codeIs("request_conflict")) return FeedbackSendResult::failed(FeedbackError::requestConflict);
            break;
        case 400:
            if (codeIs("invalid_request")) return FeedbackSendResult::failed(FeedbackError::invalidRequest);
            break;
        default:
            break;
    }
    return FeedbackSendResult::failed(FeedbackError::unavailable);
}

}  // namespace quorvane
