#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "ui/models/FeedbackDraftChecks.h"
#include "ui/models/FeedbackRequest.h"

// The feedback draft's limits, copy text, app details and the request's JSON and matching rule.
namespace quorvane {
namespace {

constexpr const char* kTooLong = "Your feedback is too long. Shorten it before sending.";

FeedbackDraft draftWith(std::string message, bool details = false,
                        FeedbackDraft::Category category = FeedbackDraft::Category::issue) {
    return FeedbackDraft{.category = category,
                         .message = std::move(message),
                         .includesAppDetails = details,
                         .pendingRequestID = std::nullopt};
}

std::string repeat(std::string_view piece, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += piece;
    return text;
}

TEST(FeedbackDraftTest, LimitsCountTheTrimmedMessageInCharactersAndBytes) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // one character, 18 bytes
    struct Case {
        const char* name;
        std::string message;
        bool canSend;
        bool tooLong;
    };
    const Case cases[] = {
        {"empty", "", false, false},
        {"blanks and newlines only", " \n\t\r\u00A0\u2028 ", false, false},
        {"3000 ASCII characters", std::string(3000, 'a'), true, false},
        {"3001 ASCII characters", std::string(3001, 'a'), false, true},
        {"1500 two-byte characters", repeat("\u00E9", 1500), true, false},
        {"1501 two-byte characters", repeat("\u00E9", 1501), false, true},
        {"3000 characters inside blanks", " \n\n" + std::string(3000, 'a') + "\n\t ", true, false},
        {"a combined emoji counts one character", family + " ok", true, false},
        {"combined emoji over the byte limit", repeat(family, 167), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draft = draftWith(c.message);
        EXPECT_EQ(canSendFeedback(draft), c.canSend);
        EXPECT_EQ(feedbackValidationMessage(draft),
                  c.tooLong ? std::optional<std::string>(kTooLong) : std::nullopt);
    }
}

TEST(FeedbackDraftTest, CategoriesKeepTheirOrderTitlesAndRawValues) {
    using C = FeedbackDraft::Category;
    const std::tuple<C, const char*, const char*> cases[] = {{C::issue, "issue", "Report a problem"},
                                                             {C::idea, "idea", "Suggest an idea"},
                                                             {C::other, "other", "Something else"}};
    for (const auto& [category, raw, title] : cases) {
        EXPECT_EQ(feedbackCategoryRawValue(category), raw);
        EXPECT_EQ(feedbackCategoryTitle(category), title);
        EXPECT_EQ(feedbackCategoryFromRawValue(raw), category);
    }
    EXPECT_EQ(feedbackCategoryFromRawValue("Issue"), std::nullopt);
}

TEST(FeedbackDraftTest, AppDetailsFollowTheShortVersionAndBuildRule) {
    struct Case {
        std::optional<std::string> shortVersion, build, expectedApp;
        const char* expectedSummary;
    };
    const Case cases[] = {
        {"1.4", "87", "1.4 (87)", "Quorvane 1.4 (87)\nDebian GNU/Linux 12"},
        {"1.4", "1.4", "1.4", "Quorvane 1.4\nDebian GNU/Linux 12"},
        {"1.4", "", "1.4", "Quorvane 1.4\nDebian GNU/Linux 12"},
        {"1.4", std::nullopt, "1.4", "Quorvane 1.4\nDebian GNU/Linux 12"},
        {std::nullopt, "87", std::nullopt, "Debian GNU/Linux 12"},
        {"", "87", std::nullopt, "Debian GNU/Linux 12"},
    };
    for (const auto& c : cases) {
        const auto details = FeedbackAppDetails::make(c.shortVersion, c.build, "Debian GNU/Linux 12");
        EXPECT_EQ(details.appVersion, c.expectedApp);
        EXPECT_EQ(details.summary(), c.expectedSummary);
    }
}

TEST(FeedbackDraftTest, CopyTextCarriesTheTitleTheTrimmedMessageAndDetailsOnlyWhenIncluded) {
    const auto details = FeedbackAppDetails::make("1.4", "87", "Debian GNU/Linux 12");
    EXPECT_EQ(
        feedbackCopyText(draftWith("  It froze.\n", true), details),
        "Quorvane feedback \u2014 Report a problem\n\nIt froze.\n\nQuorvane 1.4 (87)\nDebian GNU/Linux 12");
    EXPECT_EQ(feedbackCopyText(draftWith("More themes", false, FeedbackDraft::Category::idea), details),
              "Quorvane feedback \u2014 Suggest an idea\n\nMore themes");
    // The copy text does not check the limits.
    EXPECT_EQ(feedbackCopyText(draftWith(std::string(4000, 'x')), details).size(),
              std::string("Quorvane feedback \u2014 Report a problem\n\n").size() + 4000);
}

TEST(FeedbackRequestTest, JsonHasTheFiveKeysOnlyWithDetailsAndNeverNulls) {
    const auto id = *Uuid::parse("886313e1-3b8a-5372-9b90-0c9aee199e5d");
    const auto details = FeedbackAppDetails::make("1.4", "87", "Debian GNU/Linux 12");
    const auto with =
        FeedbackRequest::make(id, draftWith(" idea \n", true, FeedbackDraft::Category::idea), details);
    const auto without =
        FeedbackRequest::make(id, draftWith("idea", false, FeedbackDraft::Category::idea), details);

    const auto withJSON = nlohmann::json::parse(with.json());
    EXPECT_EQ(withJSON, nlohmann::json::parse(R"json({"requestID":"886313E1-3B8A-5372-9B90-0C9AEE199E5D",
        "category":"idea","message":"idea","appVersion":"1.4 (87)","osVersion":"Debian GNU/Linux 12"})json"));
    EXPECT_EQ(withJSON["requestID"].get<std::string>().size(), 36u);
    const auto withoutJSON = nlohmann::json::parse(without.json());
    EXPECT_EQ(withoutJSON.size(), 3u);
    EXPECT_FALSE(withoutJSON.contains("appVersion"));
    EXPECT_FALSE(withoutJSON.contains("osVersion"));
    EXPECT_EQ(without.json().find("null"), std::string::npos);
    EXPECT_EQ(without.json().find(' '), std::string::npos) << "compact";

    EXPECT_EQ(FeedbackRequest::fromJSON(with.json()), with);
    EXPECT_EQ(FeedbackRequest::fromJSON(without.json()), without);
    EXPECT_EQ(FeedbackRequest::fromJSON(
                  R"({"requestID":"886313E1-3B8A-5372-9B90-0C9AEE199E5D","category":"bug","message":"x"})"),
              std::nullopt);
}

TEST(FeedbackRequestTest, MatchesComparesContentNotTheIdentifier) {
    const auto details = FeedbackAppDetails::make("1.4", "87", "Debian GNU/Linux 12");
    const auto other = FeedbackAppDetails::make("1.5", "90", "Debian GNU/Linux 12");
    const auto sentPlain = FeedbackRequest::make(Uuid{}, draftWith("Hello"), details);
    const auto sentWithDetails = FeedbackRequest::make(Uuid{}, draftWith("Hello", true), details);
    struct Case {
        const char* name;
        const FeedbackRequest& request;
        FeedbackDraft draft;
        std::optional<FeedbackAppDetails> details;
        bool matches;
    };
    const Case cases[] = {
        {"only surrounding blanks differ", sentPlain, draftWith("\n Hello  "), details, true},
        {"message edited", sentPlain, draftWith("Hello!"), details, false},
        {"category changed", sentPlain, draftWith("Hello", false, FeedbackDraft::Category::other), details,
         false},
        {"details switched on", sentPlain, draftWith("Hello", true), details, false},
        {"details switched on but none given", sentPlain, draftWith("Hello", true), std::nullopt, true},
        {"details switched off", sentWithDetails, draftWith("Hello", false), details, false},
        {"same details", sentWithDetails, draftWith("Hello", true), details, true},
        {"details changed", sentWithDetails, draftWith("Hello", true), other, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.matches(c.draft, c.details), c.matches);
    }
}

}  // namespace
}  // namespace quorvane
