#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "async/Duration.h"
#include "async/Task.h"

namespace quorvane {

struct HttpsPostRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The most response body bytes to take: the transfer stops as soon as a larger body is announced or
    // arrives.
    std::size_t responseBodyCap = 0;
    // The longest pause without progress, and the longest whole exchange.
    Duration transferTimeout{};
    Duration exchangeDeadline{};
};

struct HttpsPostResponse {
    int status = 0;
    // Where the response came from; redirects are never followed, so a 3xx is a response too.
    std::string finalURL;
    std::string body;
    // The body was larger than the cap; `body` then holds no more than the cap.
    bool bodyExceedsCap = false;

    friend bool operator==(const HttpsPostResponse&, const HttpsPostResponse&) = default;
};

struct HttpsPostResult {
    enum class Kind { response, cancelled, failed };
    Kind kind = Kind::failed;
    HttpsPostResponse response;

    static HttpsPostResult cancelled() { return {.kind = Kind::cancelled, .response = {}}; }
    static HttpsPostResult failed() { return {.kind = Kind::failed, .response = {}}; }

    friend bool operator==(const HttpsPostResult&, const HttpsPostResult&) = default;
};

// One HTTPS POST over verified TLS, never from a cache, redirects not followed. Cancelling the awaiting
// task aborts the transfer and gives `cancelled`; a TLS error, a time-out or a lost connection gives
// `failed`; any answer with an HTTP status is a `response`.
class HttpsPosting {
public:
    virtual ~HttpsPosting() = default;
    virtual Task<HttpsPostResult> post(HttpsPostRequest request) = 0;
};

}  // namespace quorvane
