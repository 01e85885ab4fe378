/*
 * Checks how a setup record picks its next step and how the store turns it into JSON and back.
 * Load failures are turned into values, so one table can hold good records and errors side by
 * side. The store tests use the simulated preferences' write count to show that loading leaves
 * them alone and that a record which cannot be encoded never reaches them. The last test follows
 * one store through a failed load, a blocked save and a good one, because what a save does depends
 * on the load before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/OnboardingProgressStore.h"
#include "model/JsonCoding.h"
#include "platform/sim/SimUserDefaults.h"

namespace quorvane::testing {
namespace {

using Step = OnboardingStep;
using nlohmann::json;

// What a load gave: the record, a decoding error's kind or the progress error.
using LoadOutcome = std::variant<OnboardingProgress, JsonCodingError::Kind, OnboardingProgressError>;

// Turns the two expected exception types into values that can be compared. Of a decoding error
// only the kind is kept, so its details are not checked, and an exception of another type still
// fails the test. A record never equals an error, as a variant compares its alternative first.
LoadOutcome load(UserDefaultsOnboardingProgressStore& store) {
    try {
        return store.load();
    } catch (const JsonCodingError& error) {
        return error.kind;
    } catch (const OnboardingProgressError& error) {
        return error;
    }
}

// Fields not given here keep their defaults, so comparing whole records also checks that a load
// set nothing extra.
OnboardingProgress withSteps(std::set<Step> steps, bool didSkip = false) {
    OnboardingProgress progress;
    progress.completedSteps = std::move(steps);
    progress.didSkip = didSkip;
    return progress;
}

TEST(OnboardingProgressTest, TheOrderNotTheCountDecidesTheNextStep) {
    // Eight steps that finish setup without shortcuts. A record with shortcuts in place of finish
    // would also count eight, which is why the count cannot decide.
    const std::set<Step> allButShortcuts{Step::welcome,       Step::privacy,  Step::accessibility,
                                         Step::demonstration, Step::projects, Step::applications,
                                         Step::firstSwitch,   Step::finish};
    struct Case {
        const char* name;
        OnboardingProgress progress;
        std::optional<Step> next;
    };
    // The first step missing from the order is next, so welcome and accessibility give privacy.
    // Shortcuts counts neither way: alone it leaves welcome next, and its absence does not hold up
    // the end. A skip overrides all of it and leaves no next step.
    const std::vector<Case> cases{
        {"fresh", OnboardingProgress::fresh(), Step::welcome},
        {"a gap", withSteps({Step::welcome, Step::accessibility}), Step::privacy},
        {"shortcuts alone is not progress", withSteps({Step::shortcuts}), Step::welcome},
        {"all eight without shortcuts", withSteps(allButShortcuts), std::nullopt},
        {"all but finish",
         withSteps({Step::welcome, Step::privacy, Step::accessibility, Step::demonstration, Step::projects,
                    Step::applications, Step::firstSwitch}),
         Step::finish},
        {"skipped at the start", withSteps({}, true), std::nullopt},
        {"skipped midway", withSteps({Step::welcome}, true), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(c.progress.nextStep(), c.next) << c.name;
}

TEST(OnboardingProgressStoreTest, StoredRecordsLoadOrFailByTheirContent) {
    // The steps are out of order and welcome is there twice, so the four entries must load as a
    // set of three.
    const json wellFormed =
        json::parse(R"({"version":1,"completedSteps":["privacy","welcome","accessibility","welcome"],)"
                    R"("permissionWasObserved":true,"didSkip":false})");
    OnboardingProgress threeSteps = withSteps({Step::welcome, Step::privacy, Step::accessibility});
    threeSteps.permissionWasObserved = true;
    OnboardingProgress allOptionals = OnboardingProgress::fresh();
    allOptionals.firstSwitchSource = ProjectID{"work"};
    // The quarter second is exact in binary, so the date can be compared for equality after
    // parsing.
    allOptionals.usableWorkspaceDate = WallTime{726379200.25};
    // False is a decision and differs from none, so it must not be lost as if the key were absent.
    allOptionals.turnsOnAutomaticAssignment = false;

    // Each edit works on its own copy of the well-formed record, so a row differs from a loadable
    // one in a single respect.
    const auto edited = [&](auto&& edit) {
        json value = wellFormed;
        edit(value);
        return value;
    };
    // With no stored value the key is never set, which is a different case from a stored null.
    struct Case {
        const char* name;
        std::optional<json> stored;
        LoadOutcome outcome;
    };
    // A null reads as none for an optional field but is an error for a required one, where a
    // missing key and a null give different kinds. Versions below and above 1 are both refused. An
    // unknown key is ignored, but an unknown step spoils the whole record.
    const std::vector<Case> cases{
        {"no value", std::nullopt, OnboardingProgress::fresh()},
        {"three steps, a duplicate collapsing", wellFormed, threeSteps},
        {"unknown keys are ignored", edited([](json& v) {
             v["later"] = {1, 2};
         }),
         threeSteps},
        {"null optionals read as none", edited([](json& v) {
             v["firstSwitchSource"] = nullptr;
             v["usableWorkspaceDate"] = nullptr;
             v["turnsOnAutomaticAssignment"] = nullptr;
         }),
         threeSteps},
        {"every optional",
         json::parse(R"({"version":1,"completedSteps":[],"permissionWasObserved":false,"didSkip":false,)"
                     R"("firstSwitchSource":"work","usableWorkspaceDate":726379200.25,)"
                     R"("turnsOnAutomaticAssignment":false})"),
         allOptionals},
        {"a newer version", edited([](json& v) { v["version"] = 2; }),
         OnboardingProgressError::unsupportedVersion(2)},
        {"version 0", edited([](json& v) { v["version"] = 0; }),
         OnboardingProgressError::unsupportedVersion(0)},
        {"no didSkip", edited([](json& v) { v.erase("didSkip"); }), JsonCodingError::Kind::keyNotFound},
        {"null didSkip", edited([](json& v) { v["didSkip"] = nullptr; }),
         JsonCodingError::Kind::valueNotFound},
        {"a mistyped flag", edited([](json& v) { v["permissionWasObserved"] = "yes"; }),
         JsonCodingError::Kind::typeMismatch},
        {"an unknown step", edited([](json& v) { v["completedSteps"].push_back("tour"); }),
         JsonCodingError::Kind::dataCorrupted},
        {"not an object", json("welcome"), JsonCodingError::Kind::typeMismatch},
    };
    for (const Case& c : cases) {
        SimUserDefaults defaults;
        if (c.stored) defaults.setObject(UserDefaultsOnboardingProgressStore::key, *c.stored);
        UserDefaultsOnboardingProgressStore store(defaults);
        EXPECT_EQ(load(store), c.outcome) << c.name;
        // Putting the value in place is itself one write, so 1 is expected with a stored value and
        // 0 without.
        EXPECT_EQ(defaults.writeCount(), c.stored ? 1 : 0) << c.name << ": a load never writes";
    }
}

TEST(OnboardingProgressStoreTest, SavedRecordsLeaveNoneOutAndReadBackEqual) {
    OnboardingProgress full = withSteps({Step::welcome, Step::projects, Step::shortcuts});
    full.firstSwitchSource = ProjectID{"home"};
    full.usableWorkspaceDate = WallTime{1.5};
    full.turnsOnAutomaticAssignment = true;
    for (const OnboardingProgress& progress : {OnboardingProgress::fresh(), full}) {
        SimUserDefaults defaults;
        UserDefaultsOnboardingProgressStore store(defaults);
        store.save(progress);
        const json stored = *defaults.object(UserDefaultsOnboardingProgressStore::key);
        // Four keys are required and three optional, so a full record has seven. A fresh one has
        // four because empty optionals are left out, not written as null.
        EXPECT_EQ(stored.size(), progress == full ? 7u : 4u) << stored.dump();
        if (progress != full) {
            for (const char* key : {"version", "completedSteps", "permissionWasObserved", "didSkip"})
                EXPECT_TRUE(stored.contains(key)) << key;
        } else {
            // The date and the project ID are stored as a plain number and a plain string, not as
            // nested objects.
            EXPECT_EQ(stored["usableWorkspaceDate"], 1.5);
            EXPECT_EQ(stored["firstSwitchSource"], "home");
        }
        EXPECT_EQ(load(store), LoadOutcome(progress));
    }
}

TEST(OnboardingProgressStoreTest, FailedSavesThrowAndWriteNothing) {
    SimUserDefaults defaults;
    UserDefaultsOnboardingProgressStore store(defaults);
    const OnboardingProgress first = withSteps({Step::welcome});
    store.save(first);

    OnboardingProgress unencodable = first;
    // JSON has no infinity, so this record fails while it is being encoded.
    unencodable.usableWorkspaceDate = WallTime{std::numeric_limits<double>::infinity()};
    EXPECT_THROW(store.save(unencodable), JsonCodingError);
    // The one write is the first save. Encoding must be complete before the preferences are
    // touched, or a bad record could damage a good one.
    EXPECT_EQ(defaults.writeCount(), 1) << "an encoding failure writes nothing";

    defaults.failNextWrites(1);
    // This record can be encoded and fails only at the write, and the earlier one must still load.
    EXPECT_THROW(store.save(withSteps({Step::welcome, Step::privacy})), UserDefaultsFileError);
    EXPECT_EQ(load(store), LoadOutcome(first));
}

// A record this build cannot read (a newer build's, or damaged) is kept aside before the first save
// replaces it, once per failed load; a failure to keep it aside stops the save.
TEST(OnboardingProgressStoreTest, AnUnreadableRecordIsKeptAsideBeforeItIsReplaced) {
    // The "tour" key means nothing to this store, so finding it in the aside copy shows that the
    // original value was kept whole and not encoded again.
    const json newer =
        json::parse(R"({"version":2,"completedSteps":["welcome"],"permissionWasObserved":true,)"
                    R"("didSkip":false,"tour":"done"})");
    const std::string aside(UserDefaultsOnboardingProgressStore::unreadableKey);
    const std::string key(UserDefaultsOnboardingProgressStore::key);
    SimUserDefaults defaults;
    defaults.setObject(key, newer);
    UserDefaultsOnboardingProgressStore store(defaults);
    // The load must come first: it is the failed load that makes the next save copy the old value
    // aside.
    EXPECT_EQ(load(store), LoadOutcome(OnboardingProgressError::unsupportedVersion(2)));

    // Two writes are due, the copy and then the new record. Failing the first must stop the
    // second, or the unreadable record would be lost.
    defaults.failNextWrites(1);
    EXPECT_THROW(store.save(OnboardingProgress::fresh()), UserDefaultsFileError);
    EXPECT_EQ(defaults.object(key), newer) << "nothing replaced while the copy failed";
    EXPECT_FALSE(defaults.object(aside));

    // No load happens in between, so the store must still remember after the failure that a copy
    // is due.
    store.save(OnboardingProgress::fresh());
    EXPECT_EQ(defaults.object(aside), newer);
    EXPECT_EQ(load(store), LoadOutcome(OnboardingProgress::fresh()));

    // A later save copies nothing again: the aside copy stays the unreadable record.
    defaults.setObject(aside, "untouched");
    store.save(withSteps({Step::welcome}));
    EXPECT_EQ(defaults.object(aside), json("untouched"));

    // A fresh store with nothing stored keeps nothing aside.
    SimUserDefaults empty;
    UserDefaultsOnboardingProgressStore other(empty);
    EXPECT_EQ(load(other), LoadOutcome(OnboardingProgress::fresh()));
    other.save(OnboardingProgress::fresh());
    EXPECT_FALSE(empty.object(aside));
}

}  // namespace
}  // namespace quorvane::testing
