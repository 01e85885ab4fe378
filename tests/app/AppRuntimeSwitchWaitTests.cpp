#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/AppRuntimeSimFixture.h"
#include "platform/AccessibilityNames.h"

// How long a project switch waits for an application to minimise the window it puts away, on the simulated
// desktop: 0.6 s on the clock, which a date changed meanwhile (a clock the network corrects) neither
// lengthens nor cuts. Slow reads during that wait: WindowVisibilityServiceTests.
namespace quorvane::testing {
namespace {

struct MinimiseWait {
    const char* name;
    Duration minimizeDelay;
    Duration dateChange;  // at the first read after the minimise
    WindowVisibilityOutcome outcome;
};

void PrintTo(const MinimiseWait& wait, std::ostream* out) {
    *out << wait.name;
}

// The switch, from its request to its result: the minimise's 0.6 s, one read interval after it and the
// rest of the switch.
constexpr Duration kLongestSwitch = 1500ms;

class AppRuntimeSwitchWaitTest : public AppRuntimeSim, public ::testing::WithParamInterface<MinimiseWait> {
protected:
    // One window in "school" (active), whose application minimises `minimizeDelay` after it is asked, and
    // one in "development".
    void launchWith(Duration minimizeDelay) {
        schoolWindow =
            addWindow({.title = std::string("Notes"), .behaviour = {.minimizeDelay = minimizeDelay}},
                      application("School", "org.example.school"));
        addWindow({.title = std::string("Editor")}, application("Development", "org.example.development"));
        launch();
        ASSERT_TRUE(awaitReadiness(AppRuntimeReadiness::ready()));
        runtime->discovery().refresh(true);
        advance(1s);
        for (const WindowDescriptor& window : std::vector(runtime->discovery().windows().get())) {
            const bool isSchool = window.accessibilityElement.rawValue == schoolWindow;
            run(putInProject(window, isSchool ? school : development));
        }
        advance(20s);
        ASSERT_EQ(runtime->projectStore().activeProjectID().get(), school);
    }
    static SimApplication application(std::string name, std::string identifier) {
        SimApplication application;
        application.name = std::move(name);
        application.identifier = std::move(identifier);
        return application;
    }
    // The switch to "development", and how long it took on the clock.
    Duration switchToDevelopment() {
        const ContinuousInstant start = clock.continuousNow();
        run(runtime->workspace().switchProject(development, std::nullopt,
                                               std::make_shared<GeometryWriteLease>()));
        return clock.continuousNow() - start;
    }
    SimCallMatcher minimizedCalls(SimCallKind kind) const {
        return {.kind = kind, .name = std::string(ax::attribute::minimized), .element = schoolWindow};
    }

    const ProjectID school{"school"};
    const ProjectID development{"development"};
    AccessibilityElement schoolWindow{};
};

TEST_P(AppRuntimeSwitchWaitTest, TheMinimiseWaitIsATimeThatDateChangesDoNotMove) {
    const MinimiseWait& example = GetParam();
    launchWith(example.minimizeDelay);
    const SimCallMatcher reads = minimizedCalls(SimCallKind::copyAttribute);
    const Duration change = example.dateChange;
    desktop.onCall(minimizedCalls(SimCallKind::setAttribute), [this, reads, change] {
        desktop.onCall(reads, [this, change] { clock.setWallNow(clock.wallNow() + change); });
    });

    const Duration took = switchToDevelopment();

    const std::vector<ProjectSwitchResult>& results = runtime->workspace().state().results.get();
    ASSERT_FALSE(results.empty());
    const ProjectSwitchResult& result = results.back();
    EXPECT_EQ(result.targetProjectID, development);
    ASSERT_EQ(result.minimizeResult.results.size(), 1u);
    EXPECT_EQ(result.minimizeResult.results[0].outcome, example.outcome);
    EXPECT_LE(took, kLongestSwitch) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                    << " ms";
}

using Outcome = WindowVisibilityOutcome;
INSTANTIATE_TEST_SUITE_P(
    ApplicationsThatMinimise, AppRuntimeSwitchWaitTest,
    ::testing::Values(MinimiseWait{"After300msWithTheDateSetForwardAnHour", 300ms, 1h, Outcome::changed},
                      MinimiseWait{"After10s", 10s, 0s, Outcome::failed},
                      MinimiseWait{"After10sWithTheDateSetBack10s", 10s, -10s, Outcome::failed}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvane::testing
