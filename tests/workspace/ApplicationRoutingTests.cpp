/*
 * Routes simulated windows through the workspace controller and checks the results: the project
 * the store holds for a window, the sentence in the controller's routing diagnostics and, in
 * several tests, whether the window ended up minimized. A test opens the workspace, adds windows,
 * sets the rules or the routing switch in the store, and then routes over a refreshed inventory.
 * The expected values rest on school being the active project, while a matching enabled rule
 * points to personal, so the project alone shows which path was taken.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "store/ProjectStore.h"
#include "workspace/WorkspaceSimFixture.h"
#include "workspace/WorkspaceTestProjects.h"

// Routing of live windows by the application rules, with the sentence each outcome leaves.
namespace quorvane::testing {
namespace {

// These texts are compared in full with the controller's diagnostics, so a change of wording there
// has to be repeated here.
const std::string kRule = "Automatic \u00B7 application rule";
const std::string kActive = "Automatic \u00B7 project active on admission";
const std::string kManual = "Manual override";
const std::string kDisabled = "Automatic routing is off; existing assignments remain unchanged.";

// The state a window is in before routing. Unassigned differs from none: the window was assigned
// and then released, and applying a matching rule must not pick it up again.
enum class Record { none, manual, automatic, unassigned };
// The store refuses two enabled rules for one application, so routing's conflict case never arises here.
enum class Rules { none, one, caseDifferent, disabledDuplicate };

class Routing : public WorkspaceSim {
protected:
    // The bundle comes from the window under test, so a rule matches it exactly unless the kind
    // changes that on purpose. Enabled rules name personal and the disabled one names development,
    // which makes a wrongly used disabled rule visible in the result.
    std::vector<ApplicationRoutingRule> rules(Rules kind, const std::string& bundle) {
        const auto rule = [&](std::string identifier, bool enabled, ProjectID project) {
            return ApplicationRoutingRule{uuids.makeRandom(), std::move(identifier), std::move(project),
                                          enabled};
        };
        switch (kind) {
            case Rules::none:
                return {};
            case Rules::one:
                return {rule(bundle, true, personal)};
            case Rules::caseDifferent: {
                std::string shouted = bundle;
                // Uppercases the whole identifier: org.example.App1 becomes ORG.EXAMPLE.APP1. The
                // matching case expects school, not personal, so identifiers that differ only in
                // case count as different applications.
                std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
                return {rule(shouted, true, personal)};
            }
            case Rules::disabledDuplicate:
                // The disabled rule stands first, so a lookup that took the first matching
                // identifier without regard to the flag would answer development.
                return {rule(bundle, false, development), rule(bundle, true, personal)};
        }
        // Reached only for a value outside the enumerators, since each case above returns; it
        // gives the function a result on that path too.
        return {};
    }

    // Returns an empty string when the window has no entry, which lets tests check for a missing
    // diagnostic by comparing with "".
    std::string sentence(const WindowIdentifier& window) {
        const auto& diagnostics = controller().state().routingDiagnostics.get();
        const auto found = diagnostics.find(window);
        return found == diagnostics.end() ? "" : found->second;
    }
};

TEST_F(Routing, DecisionsSentencesAndVisibilityFollowTriggerRecordAndRules) {
    using T = WindowRoutingTrigger;
    struct Case {
        const char* name;
        Record record;
        Rules rules;
        bool routingOn;
        T trigger;
        // No value means that the window must belong to no project after routing.
        std::optional<ProjectID> project;
        std::string sentence;
        // In the table, windows that end in school stay visible and those that end in personal are
        // minimized. Windows that stay in development depend on the trigger: minimized under
        // discovery, left alone under apply.
        bool minimizedAfter;
    };
    // Neighbouring rows mostly vary one input. With a manual record and a matching rule, apply
    // keeps development while follow moves the window to personal. With routing off, a new window
    // gets the disabled sentence, but one already assigned automatically keeps its own.
    const Case cases[] = {
        {"new, no rule", Record::none, Rules::none, true, T::discovery, school, kActive, false},
        {"new, rule differs in case", Record::none, Rules::caseDifferent, true, T::discovery, school, kActive,
         false},
        {"new, disabled duplicate", Record::none, Rules::disabledDuplicate, true, T::discovery, personal,
         kRule, true},
        {"new, routing off", Record::none, Rules::one, false, T::discovery, std::nullopt, kDisabled, false},
        {"manual under apply", Record::manual, Rules::one, true, T::applyRulesToExistingWindows, development,
         kManual, false},
        {"manual under follow", Record::manual, Rules::one, true, T::followApplicationRule, personal, kRule,
         true},
        {"manual, follow without rule", Record::manual, Rules::none, true, T::followApplicationRule, school,
         kActive, false},
        {"unassigned under apply", Record::unassigned, Rules::one, true, T::applyRulesToExistingWindows,
         std::nullopt, kManual, false},
        {"automatic under apply, rule", Record::automatic, Rules::one, true, T::applyRulesToExistingWindows,
         personal, kRule, true},
        {"automatic under apply, no rule", Record::automatic, Rules::none, true,
         T::applyRulesToExistingWindows, development, kActive, false},
        {"automatic under discovery", Record::automatic, Rules::one, true, T::discovery, development, kActive,
         true},
        {"automatic, routing off", Record::automatic, Rules::one, false, T::applyRulesToExistingWindows,
         development, kActive, false},
    };
    open();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows of earlier cases stay open in the same workspace, so each case uses an
        // application of its own: App0, App1 and so on.
        const std::string application = "App" + std::to_string(index++);
        const auto element = addAssigned(application, std::nullopt);
        const WindowDescriptor window = managed(element);
        switch (c.record) {
            case Record::none:
                break;
            case Record::manual:
                // Assigning returns an error on failure, so false is the success here;
                // unassignWindow below reports the other way round.
                ASSERT_FALSE(store().assignWindow(window, development, AssignmentOrigin::manual(), {}, {}));
                break;
            case Record::automatic:
                ASSERT_FALSE(
                    store().assignWindow(window, development, AssignmentOrigin::currentProject(), {}, {}));
                break;
            case Record::unassigned:
                // The assignment has to come first. Without it there would be nothing to release,
                // and the window would be the same as in the none case.
                ASSERT_FALSE(store().assignWindow(window, development, AssignmentOrigin::manual(), {}, {}));
                ASSERT_TRUE(store().unassignWindow(window.id));
                break;
        }
        // The rules need the window's bundle identifier, so they can be set only after the window
        // exists.
        ASSERT_FALSE(store().replaceApplicationRules(rules(c.rules, window.bundleIdentifier)));
        store().setAutomaticRoutingEnabled(c.routingOn);

        // Names the case's window, where other tests pass no id, because the inventory still
        // contains the windows of earlier cases.
        run(controller().routeWindows(refresh(), c.trigger, window.id, true));
        EXPECT_EQ(store().projectID(window.id), c.project);
        EXPECT_EQ(sentence(window.id), c.sentence);
        EXPECT_EQ(minimized(element), c.minimizedAfter);
    }
}

// Both applications have an enabled rule for personal, so only the earlier assignment can make a
// difference: Notes keeps development and Mail, which had none, moves.
TEST_F(Routing, ApplyingRulesToOpenWindowsKeepsManualChoicesAndRoutesTheRest) {
    open();
    const auto manual = addAssigned("Notes", development);
    const auto loose = addAssigned("Mail", std::nullopt);
    store().setAutomaticRoutingEnabled(true);
    ASSERT_FALSE(store().replaceApplicationRules({{uuids.makeRandom(), "org.example.Notes", personal, true},
                                                  {uuids.makeRandom(), "org.example.Mail", personal, true}}));

    EXPECT_FALSE(run(controller().applyRulesToOpenWindows()).has_value());
    EXPECT_EQ(store().projectID(managed(manual).id), development);
    EXPECT_EQ(sentence(managed(manual).id), kManual);
    EXPECT_EQ(store().projectID(managed(loose).id), personal);
    EXPECT_TRUE(minimized(loose));
    // The busy flag must be down again once the operation has ended.
    EXPECT_FALSE(controller().state().isUpdatingAssignment.get());
}

TEST_F(Routing, LosingTrustBeforeTheRefreshRoutesNothing) {
    open();
    const auto loose = addAssigned("Mail", std::nullopt);
    store().setAutomaticRoutingEnabled(true);
    bool done = false;
    // Only starts the task. Permission is withdrawn before drive lets it run to its end; using run
    // here would finish the routing first and test nothing.
    start(controller().applyApplicationRules(WindowRoutingTrigger::discovery, std::nullopt), done);
    controller().setAccessibilityGranted(false);
    drive([&] { return done; });
    EXPECT_EQ(store().projectID(managed(loose).id), std::nullopt);
    EXPECT_EQ(sentence(managed(loose).id), "");
}

TEST_F(Routing, DiagnosticsOfWindowsThatAreGoneArePruned) {
    open();
    const auto closing = addAssigned("Mail", std::nullopt);
    store().setAutomaticRoutingEnabled(true);
    // The id is taken while the window still exists, because the lookup after its destruction
    // needs it.
    const WindowIdentifier id = managed(closing).id;
    run(controller().routeWindows(refresh(), WindowRoutingTrigger::discovery, std::nullopt, true));
    // Proves that there is an entry to prune; otherwise the last check could pass without any
    // pruning.
    EXPECT_EQ(sentence(id), kActive);
    desktop.destroyWindow(closing);
    run(controller().routeWindows(refresh(), WindowRoutingTrigger::discovery, std::nullopt, true));
    EXPECT_EQ(sentence(id), "");
}

TEST_F(Routing, AWindowThatMayBelongToAnUnresolvedRecordWaitsOutTheLaunchGracePeriod) {
    open();
    store().setAutomaticRoutingEnabled(true);
    // Two remembered Editor windows that went with their application (closed together as it ended): a new
    // Editor window may be either of them.
    SimWindow one;
    one.title = "One";
    const AccessibilityElement first = addAssigned("Editor", development, one);
    const std::int32_t editor = managed(first).id.processIdentifier;
    // Added to the first window's process, so both windows belong to one application and end with
    // it.
    const AccessibilityElement second = desktop.addWindow(editor, {.title = "Two"});
    ASSERT_FALSE(
        store().assignWindow(managed(second), development, AssignmentOrigin::manual(), std::nullopt, {}));
    for (const AccessibilityElement& element : {first, second}) desktop.destroyWindow(element);
    // The inventory is read after the windows are gone and before the process is forgotten, so the
    // store has seen them disappear.
    refresh();
    store().forgetProcess(editor);
    EXPECT_TRUE(store().settleEndedProcess(editor).empty());
    // Two candidates must remain, or the new window would not face the ambiguity this test is
    // about.
    ASSERT_EQ(store().matchableRecords({}).size(), 2u);
    SimWindow window;
    // Matches neither remembered title, so the title cannot settle which record the window belongs
    // to.
    window.title = "Three";
    const WindowIdentifier id = managed(addAssigned("Editor", std::nullopt, window)).id;

    run(controller().routeWindows(refresh(), WindowRoutingTrigger::discovery, std::nullopt, true));
    EXPECT_EQ(store().projectID(id), std::nullopt);
    EXPECT_EQ(sentence(id), "Waiting for recovery: this window may belong to an unresolved saved record.");

    // Moves the simulated clock, with no real waiting. The routing call that follows is the same
    // as before, so elapsed time alone turns the waiting window into one admitted to school.
    clock.advance(std::chrono::seconds(121));
    run(controller().routeWindows(refresh(), WindowRoutingTrigger::discovery, std::nullopt, true));
    EXPECT_EQ(store().projectID(id), school);
    EXPECT_EQ(sentence(id), kActive);
}

TEST_F(Routing, AWindowWithoutAStableApplicationIdentityIsSkipped) {
    open();
    store().setAutomaticRoutingEnabled(true);
    SimApplication anonymous;  // identified as unknown.<pid>, not persistent
    anonymous.name = "Scratch";
    const AccessibilityElement element = addWindow(SimWindow{}, anonymous);
    const WindowDescriptor window = managed(element);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    ASSERT_EQ(window.bundleIdentifier.rfind("unknown.", 0), 0u);
    run(controller().routeWindows(refresh(), WindowRoutingTrigger::discovery, std::nullopt, true));
    // Stricter than having no project: the store must not even have created a record for the
    // window.
    EXPECT_EQ(store().recordID(window.id), std::nullopt);
    EXPECT_EQ(sentence(window.id),
              "A stable application ID is required for automatic routing. Manage this window manually for "
              "this session.");
    EXPECT_FALSE(minimized(element));
}

}  // namespace
}  // namespace quorvane::testing
