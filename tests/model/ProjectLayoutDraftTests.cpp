/*
 * Checks the path from the text fields of a layout draft to a ProjectLayoutConfiguration and back.
 * parseLayoutNumber and layoutNumberText are tested first as the two directions for numbers, then
 * ProjectLayoutDraft built on a saved configuration. A draft is made from a configuration, edited
 * as text, and turned into a new one by configuration() or sliderConfiguration(), which also take
 * the saved configuration. rebase() is tested for the case where the saved configuration changes
 * while a draft is open.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "model/ProjectLayoutDraft.h"

namespace quorvane {
namespace {

using Kind = WorkspaceValidationError::Kind;

// Expected for both a number that cannot be used and a repeated floating application, since the
// two share one error kind.
const std::string kLayoutMessage =
    "Layout ratios must be 0.20–0.80 and gaps/margins 0–200 finite points, with unique floating "
    "applications.";
// Expected when an application identifier in the draft is malformed or not stable.
const std::string kIdentifierMessage =
    "Application rules and layout defaults require a stable application ID.";

// Text is trimmed and must then be a number from end to end, so "0.5x" and "0,5" fail instead of
// yielding 0.5 or 0.
TEST(ParseLayoutNumberTest, AcceptsTrimmedCNotationWithinInclusiveBounds) {
    struct Case {
        std::string text;
        // Both bounds belong to the range: with 0.2 and 0.8, the texts "0.2" and "0.8" pass while
        // "0.19" and "0.81" fail.
        double lowest;
        double highest;
        // Empty means that parsing must fail.
        std::optional<double> value;
    };
    // Trimming covers Unicode blanks as well: the last row wraps 12 in a no-break space and a line
    // separator. "inf" and "nan" are refused although C number parsing knows them.
    const Case cases[] = {
        {"0.2", 0.2, 0.8, 0.2},           {"0.8", 0.2, 0.8, 0.8}, {"0.19", 0.2, 0.8, {}},
        {"0.81", 0.2, 0.8, {}},           {"", 0.2, 0.8, {}},     {"abc", 0.2, 0.8, {}},
        {" \t0.5 \n", 0.2, 0.8, 0.5},     {"0,5", 0.2, 0.8, {}},  {"0.5x", 0.2, 0.8, {}},
        {"1e2", 0, 200, 100.0},           {"inf", 0, 200, {}},    {"nan", 0, 200, {}},
        {"200.0001", 0, 200, {}},         {"200", 0, 200, 200.0}, {"+12", 0, 200, 12.0},
        {"\u00a012\u2028", 0, 200, 12.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseLayoutNumber(c.text, c.lowest, c.highest);
        // Stops here on a mismatch, because the branches below read the value or the error,
        // whichever the row promises.
        ASSERT_EQ(parsed.hasValue(), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(*parsed, *c.value);
        } else {
            // Unreadable text and a number out of range give the same message, so a caller cannot
            // tell them apart by it.
            EXPECT_EQ(message(parsed.error()), kLayoutMessage);
        }
    }
}

// The text is the shortest that reads back as the same double, with ".0" added to whole numbers.
TEST(ParseLayoutNumberTest, NumberTextIsShortestWithOneDecimalZeroAndSmallExponents) {
    EXPECT_EQ(layoutNumberText(0.6), "0.6");
    EXPECT_EQ(layoutNumberText(12), "12.0");
    EXPECT_EQ(layoutNumberText(0), "0.0");
    // The exponent form begins between these two values: 0.0001 is still written out, 0.00001 is
    // not.
    EXPECT_EQ(layoutNumberText(0.00001), "1e-05");
    EXPECT_EQ(layoutNumberText(0.0001), "0.0001");
    // The sum is not the double nearest to 0.3, so it needs 17 significant digits to survive a
    // round trip.
    EXPECT_EQ(layoutNumberText(0.1 + 0.2), "0.30000000000000004");
}

// Sets the member order and the manual flag, which the draft tests never edit. If a conversion
// dropped them, comparison with the saved configuration would show it. The fixed UUID makes
// repeated calls return equal values.
ProjectLayoutConfiguration savedConfiguration() {
    auto configuration = ProjectLayoutConfiguration::defaultConfiguration(ProjectID("p"));
    configuration.memberOrder = {WindowRecordID{Uuid::parse("00000000-0000-4000-8000-000000000001").value()}};
    configuration.usesManualWindowOrder = true;
    return configuration;
}

TEST(ProjectLayoutDraftTest, ConfigurationParsesEveryFieldOrNamesTheFirstFailure) {
    struct Case {
        std::string name;
        std::function<void(ProjectLayoutDraft&)> edit;
        std::optional<Kind> failure;
        // Left empty in failing rows. Calling an empty std::function throws, so the loop calls it
        // only after success.
        std::function<void(const ProjectLayoutConfiguration&)> check;
    };
    const Case cases[] = {
        {"unchanged draft gives the saved configuration back",
         [](ProjectLayoutDraft&) {},
         {},
         [](const ProjectLayoutConfiguration& c) { EXPECT_EQ(c, savedConfiguration()); }},
        {"blank primary means none",
         [](ProjectLayoutDraft& d) { d.primaryApplication = "  \n"; },
         {},
         [](const ProjectLayoutConfiguration& c) { EXPECT_FALSE(c.primaryApplicationBundleIdentifier); }},
        {"primary trimmed",
         [](ProjectLayoutDraft& d) { d.primaryApplication = " org.example.Editor\n"; },
         {},
         [](const ProjectLayoutConfiguration& c) {
             EXPECT_EQ(c.primaryApplicationBundleIdentifier, "org.example.Editor");
         }},
        {"floating list split on commas and line breaks, empty pieces dropped",
         [](ProjectLayoutDraft& d) { d.floatingApplications = "org.example.A, \n,\norg.example.B"; },
         {},
         [](const ProjectLayoutConfiguration& c) {
             // Splitting at commas and line breaks leaves three blank pieces between A and B, one
             // of them a single space, so pieces are trimmed before the empty ones are dropped.
             EXPECT_EQ(c.floatingApplicationBundleIdentifiers,
                       (std::vector<std::string>{"org.example.A", "org.example.B"}));
         }},
        {"every field taken, order and manual flag kept",
         [](ProjectLayoutDraft& d) {
             d.preset = LayoutPreset::grid;
             d.ratio = "0.25";
             d.innerGap = "4";
             d.top = "1";
             d.right = "2";
             d.bottom = "3";
             d.left = "5";
             d.tileNewWindows = false;
         },
         {},
         [](const ProjectLayoutConfiguration& c) {
             EXPECT_EQ(c.preset, LayoutPreset::grid);
             EXPECT_EQ(c.ratio, 0.25);
             EXPECT_EQ(c.innerGap, 4);
             // Four different numbers, in the order top, right, bottom, left, so two swapped
             // margins cannot go unnoticed.
             EXPECT_EQ(c.outerMargins, (LayoutMargins{1, 2, 3, 5}));
             EXPECT_FALSE(c.tileNewWindows);
             EXPECT_EQ(c.memberOrder, savedConfiguration().memberOrder);
             EXPECT_EQ(c.usesManualWindowOrder, true);
         }},
        {"bad ratio reported although a margin is bad too",
         [](ProjectLayoutDraft& d) {
             d.ratio = "0.9";
             d.left = "x";
         },
         Kind::invalidLayoutConfiguration,
         {}},
        {"bad margin", [](ProjectLayoutDraft& d) { d.bottom = "-1"; }, Kind::invalidLayoutConfiguration, {}},
        {"repeated floating application",
         [](ProjectLayoutDraft& d) { d.floatingApplications = "org.example.A,org.example.A"; },
         Kind::invalidLayoutConfiguration,
         {}},
        {"floating identifier with a blank inside",
         [](ProjectLayoutDraft& d) { d.floatingApplications = "org.example A"; },
         Kind::invalidRuleBundleIdentifier,
         {}},
        {"unstable floating identifier",
         [](ProjectLayoutDraft& d) { d.floatingApplications = "unknown.42"; },
         Kind::invalidRuleBundleIdentifier,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectLayoutDraft draft(savedConfiguration());
        c.edit(draft);
        // Kept to prove that configuration() leaves the draft as it was, on failure too, so the
        // typed texts stay available for correction.
        const ProjectLayoutDraft before = draft;
        const auto result = draft.configuration(savedConfiguration());
        EXPECT_EQ(draft, before);
        ASSERT_EQ(result.hasValue(), !c.failure.has_value());
        if (c.failure) {
            EXPECT_EQ(result.error().kind, *c.failure);
            EXPECT_EQ(message(result.error()),
                      *c.failure == Kind::invalidLayoutConfiguration ? kLayoutMessage : kIdentifierMessage);
        } else {
            c.check(*result);
        }
    }
}

// The four edits to preset, applications and tiling must have no effect: the expected result is
// the saved configuration with only the new ratio and left margin.
TEST(ProjectLayoutDraftTest, SliderConfigurationTakesOnlyTheSixNumbers) {
    const ProjectLayoutConfiguration saved = savedConfiguration();
    ProjectLayoutDraft draft(saved);
    draft.preset = LayoutPreset::focus;
    draft.floatingApplications = "org.example.A";
    draft.primaryApplication = "org.example.B";
    draft.tileNewWindows = !saved.tileNewWindows;
    draft.ratio = "0.3";
    draft.left = "20";
    const auto result = draft.sliderConfiguration(saved);
    ASSERT_TRUE(result.hasValue());
    ProjectLayoutConfiguration expected = saved;
    expected.ratio = 0.3;
    expected.outerMargins.left = 20;
    EXPECT_EQ(*result, expected);
}

// A field counts as untouched while it still equals what the old configuration gave, and only such
// fields take the new value.
TEST(ProjectLayoutDraftTest, RebaseFollowsUntouchedFieldsAndKeepsEditedTexts) {
    const ProjectLayoutConfiguration old = savedConfiguration();
    ProjectLayoutConfiguration fresh = old;
    fresh.ratio = 0.7;
    fresh.innerGap = 30;
    fresh.preset = LayoutPreset::split;

    ProjectLayoutDraft untouched(old);
    untouched.rebase(old, fresh);
    EXPECT_EQ(untouched, ProjectLayoutDraft(fresh));

    ProjectLayoutDraft edited(old);
    // Kept as typed, "0.60" and not the new 0.7, while the gap beside it follows to "30.0".
    edited.ratio = "0.60";
    edited.rebase(old, fresh);
    EXPECT_EQ(edited.ratio, "0.60");
    EXPECT_EQ(edited.innerGap, "30.0");
    EXPECT_EQ(edited.preset, LayoutPreset::split);
}

}  // namespace
}  // namespace quorvane
