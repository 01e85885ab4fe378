/*
 * Checks how project shortcuts become hot key grabs, how presses turn into project switches, and
 * how failures are reported or undone. A controller with a real registrar works on simulated hot
 * keys, and a recording switcher keeps the projects switched to. A press only queues work, so the
 * main queue must run before a switch shows; several tests change the registration in that gap.
 * The registration generation shows whether grabs were made anew or left in place. The last test
 * calls the chord validation alone, without a desktop.
 */
#include "shortcuts/GlobalShortcutController.h"

#include <gtest/gtest.h>

#include "ShortcutTestSupport.h"
#include "platform/LogSinking.h"
#include "platform/sim/CaptureLogSink.h"
#include "shortcuts/GlobalShortcutRegistrar.h"

namespace quorvane {
namespace {

using namespace shortcuttest;
using Failure = GlobalShortcutRegistrationFailure;

// The same two keys as control | option in the chords, but in the hot key interface's own bits, as
// needed to press or hold keys on the simulated desktop.
constexpr std::uint8_t controlOption = hotkey::control | hotkey::option;

class ControllerTest : public ::testing::Test, protected SimKeyboardFixture {
protected:
    // The registrar belongs to the new controller, while the desktop, queue and switcher are the
    // fixture's, so a test can press keys and read the switches without going through the
    // controller.
    std::shared_ptr<GlobalShortcutController> make(std::vector<VirtualProject> projects) {
        return GlobalShortcutController::create(
            std::move(projects), switcher,
            std::make_shared<GlobalShortcutRegistrar>(desktop.hotKeys(), main, uuids), uuids);
    }

    // Two projects on control + option + 1 and 2.
    static std::vector<VirtualProject> twoProjects() {
        // Returned by value, so a test can change its copy and compare it with a fresh list later.
        return {project("a", 0, chord(18, control | option, "1")),
                project("b", 1, chord(19, control | option, "2"))};
    }

    // Returns all switches recorded so far, not just the one from this press; clear the switcher's
    // list first to see a press on its own.
    std::vector<std::string> press(std::uint32_t keyCode, std::uint8_t modifiers = controlOption) {
        desktop.hotKeys().press(keyCode, modifiers);
        main.runUntilIdle();
        return switcher->switches;
    }

    std::shared_ptr<CaptureLogSink> log = std::make_shared<CaptureLogSink>();
    // Must stay below log: members are initialised in the order they are declared, and this one is
    // built from it.
    ScopedLogSink sink{log};
    std::shared_ptr<RecordingSwitcher> switcher = std::make_shared<RecordingSwitcher>();
};

TEST_F(ControllerTest, RegistersEveryProjectAndSwitchesOnPresses) {
    auto controller = make(twoProjects());
    controller->registerAll();
    EXPECT_TRUE(controller->isStarted());
    EXPECT_EQ(controller->registrations().size(), 2u);
    EXPECT_TRUE(controller->diagnostics().empty());
    EXPECT_EQ(press(19), (std::vector<std::string>{"b"}));
    EXPECT_EQ(press(18), (std::vector<std::string>{"b", "a"}));
    EXPECT_TRUE(switcher->admissionsValid);

    // A second registerAll does nothing.
    const auto generation = controller->registrationGeneration();
    controller->registerAll();
    // An unchanged generation shows that the call was ignored, where grabbing again would have
    // left the same two grabs.
    EXPECT_EQ(controller->registrationGeneration(), generation);
    EXPECT_EQ(desktop.hotKeys().grabs().size(), 2u);
}

TEST_F(ControllerTest, FailuresBecomeDiagnosticsInProjectOrder) {
    // Listed out of order on purpose. By sort order they run early, shifted, fn, none, late, so
    // early takes key 18 and late is the duplicate although it is listed first. The project
    // without a shortcut gives neither a registration nor a diagnostic: 5 projects, 1
    // registration, 3 diagnostics.
    auto controller = make({
        project("late", 5, chord(18, control | option, "1")),
        project("early", 1, chord(18, control | option, "1")),
        project("shifted", 2, chord(20, shift, "3")),
        project("fn", 3, chord(0, command | function, "a")),
        project("none", 4, std::nullopt),
    });
    controller->registerAll();
    ASSERT_EQ(controller->diagnostics().size(), 3u);
    EXPECT_EQ(controller->diagnostics()[0].failure, Failure::missingModifier());
    EXPECT_EQ(controller->diagnostics()[1].failure, Failure::heldFn());
    EXPECT_EQ(controller->diagnostics()[2].projectID.rawValue, "late");
    EXPECT_EQ(controller->diagnostics()[2].failure, Failure::duplicateChord());
    EXPECT_EQ(controller->registrations().size(), 1u);
    EXPECT_TRUE(controller->registrations().contains(ProjectID{"early"}));
    EXPECT_EQ(press(18), (std::vector<std::string>{"early"}));
}

TEST_F(ControllerTest, UnregisterAllRaisesTheGenerationOnlyWhenSomethingWasLive) {
    auto controller = make(twoProjects());
    controller->unregisterAll();
    // Nothing was registered, so there is no new generation and no log line.
    EXPECT_EQ(controller->registrationGeneration(), 0u);
    EXPECT_TRUE(log->entries().empty());

    controller->registerAll();
    // Drops the lines from registering, so the single entry checked below comes from
    // unregisterAll.
    log->clear();
    desktop.hotKeys().press(18, controlOption);  // on its way
    // The press is still queued here; when the queue runs, its grab is gone and it must not
    // switch.
    controller->unregisterAll();
    main.runUntilIdle();
    EXPECT_TRUE(switcher->switches.empty());
    // From 0 to 2 over one registration and one removal: taking live grabs away counts as a change
    // too.
    EXPECT_EQ(controller->registrationGeneration(), 2u);
    EXPECT_TRUE(controller->registrations().empty());
    EXPECT_TRUE(desktop.hotKeys().grabs().empty());
    ASSERT_EQ(log->entries().size(), 1u);
    EXPECT_EQ(log->entries()[0].message, "Unregistered all global project shortcuts");
}

// A keyboard change after which a hot key's key cannot be grabbed again: the shortcut is reported like one
// that could not be registered (its diagnostic and error line), no longer listed as registered, and its
// grab released; the other project's hot key still switches.
TEST_F(ControllerTest, AHotKeyLostToAKeyboardChangeIsReportedLikeAFailedRegistration) {
    struct Case {
        const char* name;
        HotKeyGrabFailure lost;
        // The same failure as at registration, translated from the grab's own: taken becomes a
        // conflict, no key an invalid chord, and another refusal keeps its code, 10 here.
        Failure reported;
    };
    const Case cases[] = {
        {"taken", HotKeyGrabFailure::taken(), Failure::conflict(Failure::takenStatus)},
        {"no key", HotKeyGrabFailure::noKey(), Failure::invalidChord()},
        {"refused", HotKeyGrabFailure::failed(10), Failure::system(10)},
    };
    auto controller = make(twoProjects());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // registerAll does nothing while started, so the controller is stopped first; that also
        // brings back the grab lost in the previous case.
        controller->unregisterAll();
        controller->registerAll();
        // Both lists are cleared after registering, so what follows shows only the loss and the
        // presses after it.
        switcher->switches.clear();
        log->clear();
        // Key 19 belongs to project b, so a must come through untouched.
        desktop.hotKeys().loseGrabs(19, c.lost);
        main.runUntilIdle();

        ASSERT_EQ(controller->diagnostics().size(), 1u);
        EXPECT_EQ(controller->diagnostics()[0].projectID, ProjectID{"b"});
        EXPECT_EQ(controller->diagnostics()[0].failure, c.reported);
        EXPECT_EQ(controller->registrations().size(), 1u);
        EXPECT_FALSE(controller->registrations().contains(ProjectID{"b"}));
        EXPECT_EQ(desktop.hotKeys().grabs().size(), 1u);
        ASSERT_EQ(log->entries().size(), 1u);
        // The project's name is masked in the log line, while the chord and the reason stay
        // readable.
        EXPECT_EQ(log->entries()[0].message, "Could not register " +
                                                 chord(19, control | option, "2").displayString() +
                                                 " for <private>: " + c.reported.message());
        // Pressed before key 18, while the list of switches is still empty, so a switch from the
        // lost key would show.
        EXPECT_TRUE(press(19, controlOption).empty());
        EXPECT_EQ(press(18, controlOption), (std::vector<std::string>{"a"}));
    }
}

TEST_F(ControllerTest, AStalePressAfterReRegistrationDoesNotSwitch) {
    auto controller = make(twoProjects());
    controller->registerAll();
    // The press is taken by the old registration; the re-registration happens before its task runs.
    desktop.hotKeys().press(18, controlOption);
    main.runOne();  // the platform's job: the press task is spawned
    controller->unregisterAll();
    // The same chord and project are live again, so matching on those alone would let the old
    // press through. It has to be told apart by the registration it came from.
    controller->registerAll();
    main.runUntilIdle();
    EXPECT_TRUE(switcher->switches.empty());
    EXPECT_EQ(press(18), (std::vector<std::string>{"a"}));
}

// One edit of the two-project list. With result at nullopt the edit is accepted; otherwise
// keepsPrevious says that the old list must still be in force.
struct UpdateCase {
    const char* name;
    std::vector<VirtualProject> update;
    std::optional<Failure> result;
    bool keepsPrevious;
};

TEST_F(ControllerTest, UpdatesReRegisterOrGoBack) {
    // Grabbed by someone else on the desktop of each case, but used only by the project that moves
    // to it.
    const ShortcutChord held = chord(21, control | option, "4");
    auto renamed = twoProjects();
    renamed[0].name = "Renamed";
    renamed[0].color = ProjectColor::red;
    auto reordered = twoProjects();
    // Puts a behind b (7 against 1), so the controller's list comes back in another order than it
    // was given.
    reordered[0].sortOrder = 7;
    auto moved = twoProjects();
    moved[1].shortcut = held;
    auto shiftOnly = twoProjects();
    // Accepted as an edit even though registering it only yields a diagnostic: a missing modifier
    // does not send the list back.
    shiftOnly[1].shortcut = chord(19, shift, "2");
    auto tooHigh = twoProjects();
    // One past the last accepted key code, which is refused although the modifier is fine.
    tooHigh[1].shortcut = chord(128, control, "2");
    auto twice = twoProjects();
    twice[1].shortcut = twice[0].shortcut;
    auto longText = twoProjects();
    // Nine characters is one too many; the validation test below accepts eight.
    longText[1].shortcut = chord(19, control, "123456789");
    auto added = twoProjects();
    added.push_back(project("c", 2, chord(20, control | option, "3")));

    const UpdateCase cases[] = {
        {"rename and recolour", renamed, std::nullopt, false},
        {"reorder", reordered, std::nullopt, false},
        {"a chord held elsewhere", moved, Failure::conflict(-9878), true},
        {"shift only", shiftOnly, std::nullopt, false},
        {"key code 128", tooHigh, Failure::invalidChord(), true},
        {"two projects on one chord", twice, Failure::duplicateChord(), true},
        {"nine characters", longText, Failure::invalidChord(), true},
        {"a project added", added, std::nullopt, false},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A desktop per case: the platform's presses start once per process.
        SimKeyboardFixture world;
        auto recorder = std::make_shared<RecordingSwitcher>();
        // Done before registerAll, so the conflict is already waiting when the update asks for the
        // chord.
        world.desktop.hotKeys().holdElsewhere(held.keyCode, controlOption);
        auto controller = GlobalShortcutController::create(
            twoProjects(), recorder,
            std::make_shared<GlobalShortcutRegistrar>(world.desktop.hotKeys(), world.main, world.uuids),
            world.uuids);
        controller->registerAll();
        EXPECT_EQ(controller->updateProjects(c.update), c.result);
        auto expected = c.keepsPrevious ? twoProjects() : c.update;
        // The controller keeps its projects by sort order, so the expected list is sorted too
        // before comparing.
        sortProjectsBySortOrder(expected);
        EXPECT_EQ(controller->projects(), expected);
        EXPECT_TRUE(controller->isStarted());
        // Key 18 belongs to a in each case, whether the edit went through or not. After a refused
        // edit this shows that the old hot keys work again and not only that the old list is back.
        world.desktop.hotKeys().press(18, controlOption);
        world.main.runUntilIdle();
        EXPECT_EQ(recorder->switches, (std::vector<std::string>{"a"}));
    }
}

TEST_F(ControllerTest, RenamingKeepsTheHotKeysAndTheOldDiagnosticName) {
    auto projects = twoProjects();
    // Shift alone cannot be registered, which gives the one diagnostic this test watches.
    projects[1].shortcut = chord(19, shift, "2");
    auto controller = make(projects);
    controller->registerAll();
    const auto generation = controller->registrationGeneration();
    projects[1].name = "New name";
    EXPECT_EQ(controller->updateProjects(projects), std::nullopt);
    // A name does not touch the chords, so nothing is registered anew. The diagnostic is not
    // rebuilt either and keeps the name it was made with.
    EXPECT_EQ(controller->registrationGeneration(), generation);
    ASSERT_EQ(controller->diagnostics().size(), 1u);
    EXPECT_EQ(controller->diagnostics()[0].projectName, "Project b");
}

TEST_F(ControllerTest, AnUnchangedChordHeldElsewhereDoesNotBlockOtherEdits) {
    // Held before the first registration, so b fails from the start and never had a grab to lose.
    desktop.hotKeys().holdElsewhere(19, controlOption);
    auto controller = make(twoProjects());
    controller->registerAll();
    ASSERT_EQ(controller->diagnostics().size(), 1u);

    auto withThird = twoProjects();
    withThird.push_back(project("c", 2, chord(20, control | option, "3")));
    // The conflict on b is an old one and its chord is unchanged, so it does not count against the
    // edit. Newly choosing a held chord is refused, as the update table shows.
    EXPECT_EQ(controller->updateProjects(withThird), std::nullopt);
    EXPECT_EQ(controller->projects().size(), 3u);
    EXPECT_EQ(controller->diagnostics().size(), 1u);
    EXPECT_EQ(press(20), (std::vector<std::string>{"c"}));

    auto changedA = withThird;
    // Changing another project's chord is a real re-registration in which b fails again, and still
    // the edit stands.
    changedA[0].shortcut = chord(23, control | option, "5");
    EXPECT_EQ(controller->updateProjects(changedA), std::nullopt);
    EXPECT_EQ(controller->projects(), changedA);

    // Takes c out again; removing a project must not be held back by b either.
    changedA.erase(changedA.begin() + 2);
    EXPECT_EQ(controller->updateProjects(changedA), std::nullopt);
    EXPECT_EQ(controller->projects().size(), 2u);
}

TEST_F(ControllerTest, UpdatesWhileStoppedOnlyStoreTheList) {
    auto controller = make(twoProjects());
    auto update = twoProjects();
    update[0].shortcut = chord(25, command, "9");
    EXPECT_EQ(controller->updateProjects(update), std::nullopt);
    EXPECT_EQ(controller->projects(), update);
    // The new chord is only kept in the list; a grab is made no earlier than the next registerAll.
    EXPECT_TRUE(desktop.hotKeys().grabs().empty());
}

TEST_F(ControllerTest, RecordingStandsAside) {
    auto controller = make(twoProjects());
    controller->registerAll();
    controller->suspendForRecording();
    EXPECT_FALSE(controller->isStarted());
    EXPECT_TRUE(controller->startsAfterRecording());
    // The grabs are released during a recording, so the pressed keys can be recorded and do not
    // switch projects.
    EXPECT_TRUE(press(18).empty());
    controller->registerAll();  // the runtime allows shortcuts again meanwhile: waits for the end
    EXPECT_FALSE(controller->isStarted());
    controller->resumeAfterRecording();
    EXPECT_TRUE(controller->isStarted());
    EXPECT_EQ(press(18), (std::vector<std::string>{"a"}));

    // The runtime stops shortcuts during a recording: nothing comes back.
    controller->suspendForRecording();
    // Takes back the wish to start after the recording, so the resume below only ends the
    // suspension. Without this call it would register again, as in the first half.
    controller->unregisterAll();
    controller->resumeAfterRecording();
    EXPECT_FALSE(controller->isStarted());
    EXPECT_FALSE(controller->isSuspendedForRecording());
    EXPECT_TRUE(desktop.hotKeys().grabs().empty());
}

TEST_F(ControllerTest, ObserversHearOnlyRealChanges) {
    auto controller = make(twoProjects());
    int changes = 0;
    const Connection connection = controller->subscribe([&] { ++changes; });
    controller->unregisterAll();
    // The controller was not started, so there was nothing to take down and nothing to report.
    EXPECT_EQ(changes, 0);
    controller->registerAll();
    // Only that a change is heard is required; the number of notifications for one registration is
    // left open.
    EXPECT_GT(changes, 0);
}

TEST(ValidateChordTest, ChecksUniquenessFirstThenEachChord) {
    // A valid proposal returns both lists by sort order, so y (0) comes before x (2) and a (0)
    // before b (1). The eight-character text is the longest accepted.
    const auto lists = GlobalShortcutController::validateChord(
        {project("x", 2, std::nullopt), project("y", 0, std::nullopt)},
        {project("b", 1, chord(19, control, "12345678")), project("a", 0, std::nullopt)});
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->current[0].id.rawValue, "y");
    EXPECT_EQ(lists->proposed[0].id.rawValue, "a");

    // Key code 200 without modifiers would be refused by itself, but the two projects share it.
    // Getting the planning error shows that uniqueness is checked before the single chords.
    const auto duplicate = GlobalShortcutController::validateChord(
        {}, {project("a", 0, chord(200, {}, "")), project("b", 1, chord(200, {}, ""))});
    ASSERT_FALSE(duplicate);
    EXPECT_TRUE(std::holds_alternative<ProjectMutationPlanningError>(duplicate.error()));

    for (const ShortcutChord& bad : {chord(128, control), chord(18, {}), chord(18, control, "")}) {
        const auto refused = GlobalShortcutController::validateChord({}, {project("a", 0, bad)});
        ASSERT_FALSE(refused);
        // Reads the other kind of error: std::get throws if the refusal were a planning error, so
        // a single bad chord must not be reported as a duplicate.
        EXPECT_EQ(std::get<Failure>(refused.error()), Failure::invalidChord());
    }
}

}  // namespace
}  // namespace quorvane
