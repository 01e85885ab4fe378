#pragma once

#include <optional>
#include <string_view>

#include "async/Duration.h"
#include "ui/models/FeedbackSending.h"
#include "ui/models/HttpsURL.h"

namespace quorvane {

class HttpsPosting;
struct HttpsPostResponse;

// The largest response body the feedback client reads.
inline constexpr std::size_t kFeedbackResponseBodyCap = 1024;

// The longest pause without progress, and the longest whole exchange, of one send.
struct FeedbackTimeouts {
    Duration transfer = std::chrono::seconds(15);
    Duration exchange = std::chrono::seconds(60);
};

// Sends feedback as one HTTPS POST of the request's JSON to "<base>/v1/feedback" and maps the answer.
class HTTPFeedbackClient final : public FeedbackSending {
public:
    using Timeouts = FeedbackTimeouts;

    HTTPFeedbackClient(std::optional<HttpsURL> baseURL, HttpsPosting& poster, Timeouts timeouts = {});

    // The configured service address: none when empty or not a URL.
    static std::optional<HttpsURL> serviceBaseURL(std::string_view configured);

    // https, a host, no user name or password.
    static bool isAcceptableBaseURL(const HttpsURL& url);
    // https, and the base URL's host and port (an absent port equals only an absent port).
    static bool isExpectedResponseURL(const HttpsURL& response, const HttpsURL& base);

    // A usable base URL is configured.
    bool isSetUp() const override;
    Task<FeedbackSendResult> send(FeedbackRequest request) override;

private:
    FeedbackSendResult judge(const HttpsPostResponse& response) const;

    std::optional<HttpsURL> baseURL_;
    HttpsPosting& poster_;
    Timeouts timeouts_;
};

}  // namespace quorvane
