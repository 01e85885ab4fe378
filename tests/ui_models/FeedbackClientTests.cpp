#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "async/ManualExecutor.h"
#include "async/TaskHandle.h"
#include "platform/sim/SimHttpsPosting.h"
#include "ui/models/HTTPFeedbackClient.h"

// The feedback client's address checks, its request and the mapping of every answer, over scripted HTTPS.
namespace quorvane {
namespace {

Task<void> storeResult(Task<FeedbackSendResult> task, std::optional<FeedbackSendResult>& out) {
    out = co_await std::move(task);
}

FeedbackRequest sampleRequest() {
    return FeedbackRequest{.requestID = *Uuid::parse("886313E1-3B8A-5372-9B90-0C9AEE199E5D"),
                           .category = FeedbackDraft::Category::issue,
                           .message = "It froze",
                           .appVersion = std::nullopt,
                           .osVersion = std::nullopt};
}

struct ClientRig {
    explicit ClientRig(std::string_view base) : client(HTTPFeedbackClient::serviceBaseURL(base), https) {}

    TaskHandle<void> start() {
        handle = spawn(executor, storeResult(client.send(sampleRequest()), result));
        executor.runUntilIdle();
        return *handle;
    }
    std::optional<FeedbackSendResult> answer(HttpsPostResult answer) {
        https.answer(0, std::move(answer));
        executor.runUntilIdle();
        return result;
    }

    ManualExecutor executor;
    SimHttpsPosting https;
    HTTPFeedbackClient client;
    std::optional<TaskHandle<void>> handle;
    std::optional<FeedbackSendResult> result;
};

TEST(HTTPFeedbackClientTest, RefusedBaseAddressesOpenNoTransfer) {
    for (const char* base : {"", "not a url", "http://feedback.example.org", "HTTPS://feedback.example.org",
                             "https://user:secret@feedback.example.org", "https://user@feedback.example.org",
                             "https:///v1", "ftp://feedback.example.org", "https://host:99999"}) {
        SCOPED_TRACE(base);
        ClientRig rig(base);
        rig.start();
        EXPECT_EQ(rig.result, FeedbackSendResult::failed(FeedbackError::invalidConfiguration));
        EXPECT_TRUE(rig.https.posts.empty());
    }
}

TEST(HTTPFeedbackClientTest, PostsTheJsonToTheFeedbackPathBehindTheBase) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://feedback.example.org", "https://feedback.example.org/v1/feedback"},
        {"https://feedback.example.org/", "https://feedback.example.org/v1/feedback"},
        {"https://feedback.example.org:8443/api/", "https://feedback.example.org:8443/api/v1/feedback"},
        {"https://feedback.example.org/api", "https://feedback.example.org/api/v1/feedback"},
    };
    for (const auto& [base, target] : cases) {
        ClientRig rig(base);
        rig.start();
        ASSERT_EQ(rig.https.posts.size(), 1u);
        const auto& request = rig.https.posts[0].request;
        EXPECT_EQ(request.url, target);
        EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>>{
                                       {"Content-Type", "application/json"}, {"User-Agent", "Quorvane"}}));
        EXPECT_EQ(request.body, sampleRequest().json());
        EXPECT_EQ(request.responseBodyCap, 1024u);
        EXPECT_EQ(request.transferTimeout, std::chrono::seconds(15));
        EXPECT_EQ(request.exchangeDeadline, std::chrono::seconds(60));
        rig.answer(HttpsPostResult::failed());
    }
}

TEST(HTTPFeedbackClientTest, ChecksTheResponseBeforeMappingItsStatus) {
    const std::string base = "https://feedback.example.org:8443/api";
    const std::string target = base + "/v1/feedback";
    using E = FeedbackError;
    const auto failed = FeedbackSendResult::failed;
    struct Case {
        const char* name;
        int status;
        std::string body;
        FeedbackSendResult expected;
        std::string finalURL = "https://feedback.example.org:8443/api/v1/feedback";
        bool exceedsCap = false;
    };
    const Case cases[] = {
        {"accepted", 200, R"({"accepted":true})", FeedbackSendResult::accepted()},
        {"accepted duplicate, unknown keys ignored", 200, R"({"accepted":true,"duplicate":true,"x":[1]})",
         FeedbackSendResult::accepted()},
        {"not accepted", 200, R"({"accepted":false})", failed(E::invalidResponse)},
        {"accepted missing", 200, "{}", failed(E::invalidResponse)},
        {"accepted as text", 200, R"({"accepted":"yes"})", failed(E::invalidResponse)},
        {"duplicate as text", 200, R"({"accepted":true,"duplicate":"no"})", failed(E::invalidResponse)},
        {"not an object", 200, "[true]", failed(E::invalidResponse)},
        {"empty body", 200, "", failed(E::invalidResponse)},
        {"rate limited", 429, R"({"error":"rate_limited"})", failed(E::rateLimited)},
        {"429 without code", 429, "{}", failed(E::unavailable)},
        {"conflict", 409, R"({"error":"request_conflict"})", failed(E::requestConflict)},
        {"409 other code", 409, R"({"error":"rate_limited"})", failed(E::unavailable)},
        {"invalid request", 400, R"({"error":"invalid_request"})", failed(E::invalidRequest)},
        {"400 without code", 400, "{}", failed(E::unavailable)},
        {"error code of the wrong type", 400, R"({"error":7})", failed(E::invalidResponse)},
        {"500 empty", 500, "", failed(E::invalidResponse)},
        {"500 with a code", 500, R"({"error":"rate_limited"})", failed(E::unavailable)},
        {"refused redirect", 302, "{}", failed(E::unavailable)},
        {"1024 bytes accepted", 200, R"({"accepted":true,"pad":")" + std::string(1024 - 26, 'x') + "\"}",
         FeedbackSendResult::accepted()},
        {"over the cap", 200, R"({"accepted":true})", failed(E::invalidResponse), target, true},
        {"other host", 200, R"({"accepted":true})", failed(E::invalidResponse),
         "https://elsewhere.example.org:8443/v1/feedback"},
        {"other port", 200, R"({"accepted":true})", failed(E::invalidResponse),
         "https://feedback.example.org/api/v1/feedback"},
        {"plain http", 200, R"({"accepted":true})", failed(E::invalidResponse),
         "http://feedback.example.org:8443/api/v1/feedback"},
        {"no URL", 200, R"({"accepted":true})", failed(E::invalidResponse), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientRig rig(base);
        rig.start();
        const auto result = rig.answer(HttpsPostResult{
            .kind = HttpsPostResult::Kind::response,
            .response = {
                .status = c.status, .finalURL = c.finalURL, .body = c.body, .bodyExceedsCap = c.exceedsCap}});
        EXPECT_EQ(result, c.expected);
    }
}

TEST(HTTPFeedbackClientTest, TransportFailuresAndCancellation) {
    ClientRig failedRig("https://feedback.example.org");
    failedRig.start();
    EXPECT_EQ(failedRig.answer(HttpsPostResult::failed()),
              FeedbackSendResult::failed(FeedbackError::unavailable));

    ClientRig cancelledRig("https://feedback.example.org");
    cancelledRig.start().cancel();
    cancelledRig.executor.runUntilIdle();
    EXPECT_EQ(cancelledRig.result, FeedbackSendResult::cancelled());
}

TEST(FeedbackErrorTest, EveryCaseHasItsMessage) {
    const std::string connection = "Feedback couldn\u2019t be sent. Check your connection and try again.";
    EXPECT_EQ(feedbackErrorMessage(FeedbackError::unavailable), connection);
    EXPECT_EQ(feedbackErrorMessage(FeedbackError::invalidConfiguration), connection);
    EXPECT_EQ(feedbackErrorMessage(FeedbackError::invalidResponse), connection);
    EXPECT_EQ(feedbackErrorMessage(FeedbackError::invalidRequest),
              "That feedback could not be sent. Shorten the message and try again.");
    EXPECT_EQ(feedbackErrorMessage(FeedbackError::requestConflict),
              "That feedback submission is already in use. Edit the message and try again.");
    EXPECT_EQ(feedbackErrorMessage(FeedbackError::rateLimited),
              "Too many feedback submissions. Wait a minute and try again.");
}

}  // namespace
}  // namespace quorvane
