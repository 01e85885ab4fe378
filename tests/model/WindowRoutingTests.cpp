/*
 * Checks the JSON form, the explanation texts and the equality of the window routing types, along
 * with the rule that turns a recovery result into a routing state. Encoded text is compared
 * literally, so key names and the upper-case UUID form are fixed here. Decoding yields either a
 * value or an error, whose kind, description and path the tests compare. The longer lists of cases
 * sit in local tables walked by a loop, so a new case there is just a new row.
 */
#include "model/WindowRouting.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "support/JsonRoundTrip.h"

namespace quorvane {
namespace {

using testing::decodingError;

const Uuid kRuleID = *Uuid::parse("0F0F0F0F-1111-2222-3333-444444444444");

TEST(WindowMembershipJsonTest, EncodesEachCaseAsAnObjectKeyedByItsName) {
    EXPECT_EQ(toJson(WindowMembership::project(ProjectID{"school"})).dump(),
              R"({"project":{"_0":"school"}})");
    EXPECT_EQ(toJson(WindowMembership::unassigned()).dump(), R"({"unassigned":{}})");
    EXPECT_EQ(toJson(AssignmentOrigin::applicationRule(kRuleID)).dump(),
              R"({"applicationRule":{"ruleID":"0F0F0F0F-1111-2222-3333-444444444444"}})");
    // Without a rule ID the key is left out of the payload rather than written as null; the
    // decoding table below takes an explicit null as the same value.
    EXPECT_EQ(toJson(AssignmentOrigin::applicationRule(std::nullopt)).dump(), R"({"applicationRule":{}})");
    EXPECT_EQ(toJson(AssignmentOrigin::manual()).dump(), R"({"manual":{}})");
    EXPECT_EQ(toJson(AssignmentOrigin::currentProject()).dump(), R"({"currentProject":{}})");
}

// The count covers just the keys that name a case. An unknown key such as note is ignored beside
// manual, yet note alone counts as zero cases and fails like an empty object.
TEST(WindowMembershipJsonTest, DecodesExactlyOneCaseKey) {
    const std::string oneKey = "Invalid number of keys found, expected one.";
    struct Case {
        std::string text;
        std::optional<AssignmentOrigin> origin;
        std::string failure;
    };
    // A row holds either the expected origin or the exact failure text. The lower-case UUID row
    // must equal kRuleID, which was parsed from upper-case digits, so letter case plays no part in
    // the value.
    const Case cases[] = {
        {R"({"manual":{},"note":1})", AssignmentOrigin::manual(), ""},
        {R"({"currentProject":{"anything":[1,2]}})", AssignmentOrigin::currentProject(), ""},
        {R"({"applicationRule":{"ruleID":null}})", AssignmentOrigin::applicationRule(std::nullopt), ""},
        {R"({"applicationRule":{"ruleID":"0f0f0f0f-1111-2222-3333-444444444444"}})",
         AssignmentOrigin::applicationRule(kRuleID), ""},
        {R"({})", std::nullopt, oneKey},
        {R"({"note":{}})", std::nullopt, oneKey},
        {R"({"manual":{},"currentProject":{}})", std::nullopt, oneKey},
        {R"({"manual":true})", std::nullopt, "Expected to decode an object but found a boolean instead."},
        {R"("manual")", std::nullopt, "Expected to decode an object but found a string instead."},
        {R"({"applicationRule":{"ruleID":"rule-1"}})", std::nullopt,
         "Attempted to decode UUID from invalid UUID string."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto decoded = decodeJsonText<AssignmentOrigin>(c.text);
        if (c.origin) {
            // ASSERT leaves the test before the dereference below could touch a failed result, and
            // the error is read only when the assertion fails.
            ASSERT_TRUE(decoded.hasValue()) << message(decoded.error());
            EXPECT_EQ(*decoded, *c.origin);
        } else {
            ASSERT_FALSE(decoded.hasValue());
            EXPECT_EQ(decoded.error().description, c.failure);
        }
    }
    // A wrong number of case keys is reported as a type mismatch, not as corrupted data.
    EXPECT_EQ(decodingError<AssignmentOrigin>(R"({})").kind, JsonCodingError::Kind::typeMismatch);
}

TEST(WindowMembershipJsonTest, ProjectMembershipRequiresItsIdentity) {
    // The key manual belongs to AssignmentOrigin and names no case here, so it does not count as a
    // second key.
    EXPECT_EQ(*decodeJsonText<WindowMembership>(R"({"project":{"_0":"school"},"manual":{}})"),
              WindowMembership::project(ProjectID{"school"}));
    // The payload of unassigned is not inspected, so a stray _0 changes nothing.
    EXPECT_EQ(*decodeJsonText<WindowMembership>(R"({"unassigned":{"_0":"x"}})"),
              WindowMembership::unassigned());
    // The path joins the case key and the payload key with a dot, which tells a missing identity
    // apart from a missing case.
    const JsonCodingError missing = decodingError<WindowMembership>(R"({"project":{}})");
    EXPECT_EQ(missing.kind, JsonCodingError::Kind::keyNotFound);
    EXPECT_EQ(missing.codingPath, "project._0");
    EXPECT_EQ(decodingError<WindowMembership>(R"({"project":{"_0":"a"},"unassigned":{}})").description,
              "Invalid number of keys found, expected one.");
}

// Matching is exact: neither a different capital nor a trailing space is forgiven, and both count
// as corrupted data.
TEST(WindowLayoutOverrideJsonTest, AcceptsOnlyTheExactCaseNames) {
    EXPECT_EQ(*decodeJsonText<WindowLayoutOverride>(R"("tiled")"), WindowLayoutOverride::tiled);
    EXPECT_EQ(decodingError<WindowLayoutOverride>(R"("Tiled")").kind, JsonCodingError::Kind::dataCorrupted);
    EXPECT_EQ(decodingError<WindowLayoutOverride>(R"("floating ")").kind,
              JsonCodingError::Kind::dataCorrupted);
}

// The fields of the matcher's result that the derivation reads.
struct FakeMatch {
    WindowIdentifier windowID;
};
// An aggregate, so the rows below can fill the lists in this field order: matches, reserved
// candidates, unmatched.
struct FakeRecoveryResult {
    std::vector<FakeMatch> matches;
    std::unordered_set<WindowIdentifier> reservedCandidateWindowIDs;
    std::vector<WindowIdentifier> unmatchedWindowIDs;
};

TEST(WindowRoutingRecoveryStateTest, FirstApplicableListDecides) {
    // Both identifiers share 100 and differ in the second part, so a lookup that compared just the
    // first part would take one window for the other.
    const WindowIdentifier window{100, 7};
    const WindowIdentifier sameProcessOtherElement{100, 8};
    struct Case {
        std::string name;
        FakeRecoveryResult result;
        WindowRoutingRecoveryState state;
    };
    // The rows go down the order of precedence. In the first the window is in all three lists and
    // the match wins; in the second it is reserved and unmatched, and the reservation wins. The
    // last two put the other element in the earlier lists, which must not affect this window.
    const Case cases[] = {
        {"matched and reserved",
         {{{window}}, {window}, {window}},
         WindowRoutingRecoveryState::matchedRecordAwaitingBinding},
        {"reserved and unmatched", {{}, {window}, {window}}, WindowRoutingRecoveryState::reservedCandidate},
        {"unmatched", {{{sameProcessOtherElement}}, {}, {window}}, WindowRoutingRecoveryState::clear},
        {"in no list",
         {{{sameProcessOtherElement}}, {sameProcessOtherElement}, {}},
         WindowRoutingRecoveryState::awaitingReconciliation},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(windowRoutingRecoveryState(window, c.result), c.state);
    }
}

TEST(WindowRoutingReasonTest, ExplainsEveryReason) {
    using Kind = WindowRoutingReason::Kind;
    using State = WindowRoutingRecoveryState;
    // Shared by three of the recovery states below, clear among them; the other two have a
    // sentence of their own.
    const std::string waiting = "Waiting for a reconciled recovery snapshot before routing.";
    // The failure code -25204 in the ineligible row does not show up in the expected text, which
    // speaks of the exclusion and leaves its payload out.
    const std::pair<WindowRoutingReason, std::string> cases[] = {
        {WindowRoutingReason::recovery(State::reservedCandidate),
         "Waiting for recovery: this window may belong to an unresolved saved record."},
        {WindowRoutingReason::recovery(State::matchedRecordAwaitingBinding),
         "Waiting for the recovered record to be bound before routing."},
        {WindowRoutingReason::recovery(State::clear), waiting},
        {WindowRoutingReason::recovery(State::awaitingReconciliation), waiting},
        {WindowRoutingReason::recovery(State::unresolvedApplication), waiting},
        {WindowRoutingReason::ineligible(
             WindowEligibilityExclusion::cannotMove(WindowBooleanState::failed(-25204))),
         "The window\u2019s position is not verified writable."},
        {WindowRoutingReason{Kind::manualOverride},
         "The manual assignment or Unassigned exclusion is preserved."},
        {WindowRoutingReason{Kind::existingAutomaticAssignment},
         "The existing automatic assignment is preserved until explicitly reapplied."},
        {WindowRoutingReason{Kind::routingDisabled},
         "Automatic routing is off; existing assignments remain unchanged."},
        {WindowRoutingReason{Kind::unstableApplicationIdentity},
         "A stable application ID is required for automatic routing. Manage this window manually for this "
         "session."},
        {WindowRoutingReason{Kind::conflictingEnabledRules},
         "Multiple enabled rules match this application; no assignment was chosen."},
    };
    for (const auto& [reason, text] : cases) EXPECT_EQ(explanation(reason), text);
}

TEST(WindowRoutingDecisionTest, EqualityComparesCaseAndPayloads) {
    // Builds a new decision on each call, so the first comparison below is between two separate
    // objects and holds by value.
    const auto ineligible = [](WindowBooleanState state) {
        return WindowRoutingDecision::skip(
            WindowRoutingReason::ineligible(WindowEligibilityExclusion::cannotResize(state)));
    };
    EXPECT_EQ(ineligible(WindowBooleanState::known(false)), ineligible(WindowBooleanState::known(false)));
    // The difference lies in the state inside the exclusion inside the reason, so equality has to
    // reach through the nested payloads.
    EXPECT_NE(ineligible(WindowBooleanState::known(false)), ineligible(WindowBooleanState::unknown()));
    // The reason is the same on both sides; the decision case alone differs.
    EXPECT_NE(
        WindowRoutingDecision::skip(WindowRoutingReason{WindowRoutingReason::Kind::routingDisabled}),
        WindowRoutingDecision::deferred(WindowRoutingReason{WindowRoutingReason::Kind::routingDisabled}));
    // Project and origin case agree here, and just the presence of the rule ID tells the two
    // apart.
    EXPECT_NE(WindowRoutingDecision::assign(ProjectID{"a"}, AssignmentOrigin::applicationRule(kRuleID)),
              WindowRoutingDecision::assign(ProjectID{"a"}, AssignmentOrigin::applicationRule(std::nullopt)));
}

}  // namespace
}  // namespace quorvane
