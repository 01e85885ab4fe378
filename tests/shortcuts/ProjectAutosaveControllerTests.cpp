/*
 * Checks how project edits become drafts and are saved one at a time in the background. An edit is
 * validated at once and its project id queued; a single worker on the main executor then takes an
 * id, sends the draft to the store and waits. The store keeps every save pending until the test
 * answers it, which opens a window for edits, discards and retries during a save. Answers go to
 * the oldest save first, and main has to run afterwards for the worker to go on.
 */
#include "shortcuts/ProjectAutosaveController.h"

#include <gtest/gtest.h>

#include "async/ManualExecutor.h"
#include "async/OneShot.h"

namespace quorvane {
namespace {

constexpr ShortcutModifiers command = ShortcutModifiers::command();
constexpr ShortcutModifiers shift = ShortcutModifiers::shift();
constexpr ShortcutModifiers control = ShortcutModifiers::control();
constexpr ShortcutModifiers function = ShortcutModifiers::function();

// The defaults form a valid definition, so a test that changes one field sees only that field's
// rule. The name is built from the id, which is where “Project a” and “Project c” in the expected
// messages come from.
VirtualProject project(std::string id, std::optional<ShortcutChord> shortcut = std::nullopt) {
    return {ProjectID{id}, "Project " + id, "folder.fill", ProjectColor::blue, std::move(shortcut), 0};
}

// Takes the project by value, so the edit is made on a copy and the store's saved project stays as
// it was.
VirtualProject renamed(VirtualProject p, std::string name) {
    p.name = std::move(name);
    return p;
}

VirtualProject withShortcut(VirtualProject p, std::optional<ShortcutChord> shortcut) {
    p.shortcut = std::move(shortcut);
    return p;
}

// A store of saved projects whose saves stay pending until the test answers them.
class PendingStore {
public:
    struct Call {
        VirtualProject project;
        OneShot<std::optional<ProjectSaveFailure>> answer;
    };

    std::vector<VirtualProject> saved;
    // Holds every save ever started, answered or not, so a test can look up what the first, second
    // or third save sent.
    std::vector<Call> calls;

    ProjectAutosaveController::Saving saving() {
        // The lambda keeps a pointer to this store, so the store has to outlive the controller
        // that calls it.
        return [this](VirtualProject value) { return save(this, std::move(value)); };
    }

    // Answers the oldest unanswered save; a success replaces the saved project.
    void answer(std::optional<ProjectSaveFailure> failure = std::nullopt) {
        // The oldest pending call is the one at answered_, and the index moves on before the save
        // resumes. With no save pending, at() throws instead of reading past the end.
        Call& call = calls.at(answered_++);
        if (!failure) {
            // The saved list is updated before the save resumes, so the controller already finds
            // the new project there when it learns of the success.
            for (auto& p : saved) {
                if (p.id == call.project.id) p = call.project;
            }
        }
        call.answer.resume(std::move(failure));
    }
    std::size_t pending() const { return calls.size() - answered_; }

private:
    // A static coroutine gets the store pointer and the project as parameters, which are kept in
    // its own frame. A coroutine lambda would read its captures from a closure that may be gone by
    // the time the save is answered.
    static Task<std::optional<ProjectSaveFailure>> save(PendingStore* self, VirtualProject value) {
        OneShot<std::optional<ProjectSaveFailure>> answer;
        // The copy kept in calls and the local one must share their state: the test resumes the
        // copy while this coroutine waits on the local.
        self->calls.push_back({std::move(value), answer});
        co_return co_await answer;
    }

    std::size_t answered_ = 0;
};

class AutosaveTest : public ::testing::Test {
protected:
    AutosaveTest() {
        // Each project has a part in the shortcut rules: a has no chord, b has saved a chord that
        // is otherwise reserved, and c has a function key's chord with the function bit set.
        store.saved = {project("a"), project("b", ShortcutChord{12, control, "q"}),
                       project("c", ShortcutChord{0x7E, control | function, "\xEF\x9C\x80"})};
    }

    void run() { main.runUntilIdle(); }
    // Without an argument this is a success. A text alone gives a failure with no registration
    // error in it, which the controller treats as a failure of the save itself.
    void answer(std::optional<std::string> failure = std::nullopt) {
        store.answer(failure ? std::optional(ProjectSaveFailure{*failure, std::nullopt}) : std::nullopt);
        // Lets the worker take in the answer and start the next queued save, so a new call may
        // already be pending when this returns.
        run();
    }
    void answer(ProjectSaveFailure failure) {
        store.answer(std::move(failure));
        run();
    }
    // An unknown id gives a default project, not an error.
    VirtualProject saved(const char* id) const {
        for (const auto& p : store.saved) {
            if (p.id.rawValue == id) return p;
        }
        return {};
    }
    std::vector<std::string> queuedIDs() const {
        std::vector<std::string> ids;
        for (const auto& id : autosave->queued()) ids.push_back(id.rawValue);
        return ids;
    }

    ManualExecutor main;
    // Declared before the controller and so destroyed after it, since both callbacks passed to
    // create() use the store.
    PendingStore store;
    std::shared_ptr<ProjectAutosaveController> autosave = ProjectAutosaveController::create(
        main, [this] { return store.saved; }, store.saving());
};

TEST_F(AutosaveTest, ValidationRefusesDraftsInOrder) {
    const auto a = saved("a");
    const auto upArrow = std::optional<ShortcutChord>(ShortcutChord{0x7E, control, "\xEF\x9C\x80"});
    struct Case {
        const char* name;
        VirtualProject draft;
        std::optional<std::string> expected;
    };
    // Names are trimmed before they are counted, and 80 letters with a combining accent count as
    // 80 although they hold 160 scalars. Reserved chords are matched by character in either case
    // and with exact modifiers. Duplicates are matched by key code: code 12 with "x" is not
    // reserved, yet it clashes with project b's code 12 with "q". Control Q is both reserved and
    // taken by b, and the reserved text wins.
    const Case cases[] = {
        {"spaces only", renamed(a, "  \n "), autosave_text::emptyName},
        {"80 characters", renamed(a, " " + std::string(80, 'x') + " "), std::nullopt},
        {"81 characters", renamed(a, std::string(81, 'x')), autosave_text::nameTooLong},
        {"80 user-perceived characters of two scalars",
         renamed(a,
                 [] {
                     std::string s;
                     for (int i = 0; i < 80; ++i) s += "e\xCC\x81";
                     return s;
                 }()),
         std::nullopt},
        {"control Q", withShortcut(a, ShortcutChord{12, control, "q"}), autosave_text::reservedShortcut},
        {"control W upper case", withShortcut(a, ShortcutChord{13, control, "W"}),
         autosave_text::reservedShortcut},
        {"control comma", withShortcut(a, ShortcutChord{43, control, ","}), autosave_text::reservedShortcut},
        {"control shift Q", withShortcut(a, ShortcutChord{12, control | shift, "q"}), std::nullopt},
        {"command Q", withShortcut(a, ShortcutChord{12, command, "q"}), std::nullopt},
        {"control Q kept by the project that has it saved", renamed(saved("b"), "Kept"), std::nullopt},
        {"another project's chord", withShortcut(a, ShortcutChord{12, control, "x"}),
         autosave_text::duplicateShortcut},
        {"a function key's chord with or without the function bit", withShortcut(a, upArrow),
         autosave_text::duplicateShortcut},
        {"a letter with the function bit differs",
         withShortcut(a, ShortcutChord{12, control | function, "x"}), std::nullopt},
        {"an unknown symbol",
         [&] {
             auto p = a;
             p.symbolName = "rocket";
             return p;
         }(),
         autosave_text::invalidDefinition},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        autosave->edit(c.draft);
        // The two kinds of refusal end differently. A refused shortcut is taken out of the edit
        // and told separately, while any other refused value stays in the draft and is reported by
        // validate().
        const bool shortcut =
            c.expected == autosave_text::reservedShortcut || c.expected == autosave_text::duplicateShortcut;
        if (shortcut) {
            // A refused shortcut is told, and the saved one stays: nothing else changed, nothing to save.
            const auto& told = autosave->shortcutRefusals();
            ASSERT_TRUE(told.contains(c.draft.id));
            EXPECT_TRUE(told.at(c.draft.id).starts_with(*c.expected)) << told.at(c.draft.id);
            EXPECT_EQ(autosave->project(c.draft.id), saved(c.draft.id.rawValue.c_str()));
            EXPECT_TRUE(autosave->drafts().empty());
        } else {
            EXPECT_EQ(autosave->validate(c.draft.id), c.expected);
        }
        // Main does not run inside this loop, so an accepted draft is still in the queue and no
        // save has been started.
        EXPECT_EQ(autosave->queued().size(), c.expected ? 0u : 1u);
        // Clears the draft, its place in the queue and the told refusal, so that the next case
        // starts clean.
        autosave->discard(c.draft.id);
        EXPECT_TRUE(autosave->shortcutRefusals().empty());
    }
    EXPECT_EQ(autosave->validate(ProjectID{"a"}), std::nullopt);  // no draft: nothing to check
    EXPECT_EQ(store.pending(), 0u);
}

TEST_F(AutosaveTest, EqualEditsChangeNothingAndRefusedDraftsStayUnsaved) {
    autosave->edit(saved("a"));
    EXPECT_TRUE(autosave->drafts().empty());
    EXPECT_FALSE(autosave->isSaving());

    autosave->edit(renamed(saved("a"), "   "));
    run();
    // The refused name is kept so the user can go on typing from it. It is neither queued nor
    // listed as an error, since errors are for saves that failed.
    EXPECT_EQ(autosave->drafts().at(ProjectID{"a"}).name, "   ");
    EXPECT_TRUE(autosave->queued().empty());
    EXPECT_FALSE(autosave->isSaving());
    EXPECT_EQ(store.calls.size(), 0u);
    EXPECT_TRUE(autosave->errors().empty());
    EXPECT_EQ(saved("a").name, "Project a");
}

TEST_F(AutosaveTest, SavesTheTrimmedNameAndKeepsWhatTheUserTyped) {
    autosave->edit(renamed(saved("a"), " Work "));
    // Saving is reported from the edit on, before the worker has had a chance to run on main.
    EXPECT_TRUE(autosave->isSaving());
    ASSERT_TRUE(autosave->worker());
    run();
    ASSERT_EQ(store.calls.size(), 1u);
    EXPECT_EQ(store.calls[0].project.name, "Work");
    answer();
    EXPECT_EQ(saved("a").name, "Work");
    // The draft outlives its save because " Work " differs from the saved "Work"; replacing it
    // would take away the spaces while the user is typing.
    EXPECT_EQ(autosave->project(ProjectID{"a"})->name, " Work ");
    EXPECT_FALSE(autosave->isSaving());
    EXPECT_FALSE(autosave->worker());

    // Trimmed, this edit equals what is saved, so there is nothing to queue even though a draft
    // exists.
    autosave->edit(renamed(saved("a"), " Work "));
    EXPECT_TRUE(autosave->queued().empty());

    // An untrimmed-free save forgets the draft.
    autosave->edit(renamed(saved("a"), "Home"));
    run();
    answer();
    EXPECT_TRUE(autosave->drafts().empty());
    EXPECT_EQ(autosave->project(ProjectID{"a"})->name, "Home");
}

TEST_F(AutosaveTest, EditsDuringASaveAreQueuedByIDAndSavedAfterIt) {
    autosave->edit(renamed(saved("a"), "A1"));
    run();
    autosave->edit(renamed(saved("b"), "B1"));
    autosave->edit(renamed(saved("a"), "A2"));
    // The running save has already left the queue, so a can be queued again behind b.
    EXPECT_EQ(queuedIDs(), (std::vector<std::string>{"b", "a"}));
    answer();  // A1 saved; the newer draft of A stays
    EXPECT_EQ(autosave->drafts().at(ProjectID{"a"}).name, "A2");
    ASSERT_EQ(store.calls.size(), 2u);
    EXPECT_EQ(store.calls[1].project.name, "B1");
    answer();
    answer();
    // The worker reads the draft when its turn comes, so the third save carries A2. It now matches
    // the saved project and the draft is dropped.
    EXPECT_EQ(store.calls[2].project.name, "A2");
    EXPECT_TRUE(autosave->drafts().empty());
    EXPECT_FALSE(autosave->isSaving());
}

TEST_F(AutosaveTest, AThousandEditsDuringOneSaveEndInExactlyTwoSaves) {
    autosave->edit(renamed(saved("a"), "first"));
    run();
    for (int i = 0; i < 1000; ++i) autosave->edit(renamed(saved("a"), "edit " + std::to_string(i)));
    // An id is queued once however often it is edited, and only the latest draft counts. The
    // thousand edits therefore cost one more save, with the value of the last round, i = 999.
    EXPECT_EQ(autosave->queued().size(), 1u);
    answer();
    answer();
    ASSERT_EQ(store.calls.size(), 2u);
    EXPECT_EQ(store.calls[1].project.name, "edit 999");
    EXPECT_EQ(saved("a").name, "edit 999");
    EXPECT_FALSE(autosave->isSaving());
}

TEST_F(AutosaveTest, FailuresKeepTheDraftUnlessItChangedAndRetryQueuesAgain) {
    autosave->edit(renamed(saved("a"), "X"));
    run();
    answer("The disk is full.");
    EXPECT_EQ(autosave->errors().at(ProjectID{"a"}), "Couldn’t save this project. The disk is full.");
    EXPECT_EQ(autosave->drafts().at(ProjectID{"a"}).name, "X");

    autosave->retry(ProjectID{"a"});
    // The old error goes as soon as the retry is asked for, not when its save ends.
    EXPECT_TRUE(autosave->errors().empty());
    run();
    autosave->edit(renamed(saved("a"), "Y"));  // while the retry's save runs
    answer("The disk is full.");
    // The save that failed carried X, but the draft is Y by now. An error would describe a value
    // the user has already replaced, so none is shown and Y is saved next.
    EXPECT_TRUE(autosave->errors().empty());
    answer();
    EXPECT_EQ(saved("a").name, "Y");

    autosave->retry(ProjectID{"b"});  // no draft
    EXPECT_FALSE(autosave->isSaving());

    // A retry of a refused draft clears the error and queues nothing.
    autosave->edit(renamed(saved("a"), "Z"));
    run();
    answer("Nope.");
    autosave->edit(renamed(saved("a"), ""));
    autosave->retry(ProjectID{"a"});
    EXPECT_TRUE(autosave->errors().empty());
    EXPECT_TRUE(autosave->queued().empty());
    EXPECT_EQ(store.pending(), 0u);
}

TEST_F(AutosaveTest, ADiscardDuringASaveIgnoresItsOutcome) {
    autosave->edit(renamed(saved("a"), "X"));
    run();
    // The save itself cannot be called back. Its answer still arrives, and must not bring back a
    // draft or an error for the discarded edit.
    autosave->discard(ProjectID{"a"});
    answer("Failed.");
    EXPECT_TRUE(autosave->drafts().empty());
    EXPECT_TRUE(autosave->errors().empty());
    EXPECT_TRUE(autosave->queued().empty());
    EXPECT_FALSE(autosave->isSaving());
}

TEST_F(AutosaveTest, TwoProjectsEditedToOneChordSaveOnlyTheFirst) {
    const ShortcutChord chord{18, control, "1"};
    // Copied before any edit, so the last checks compare with the chord c had at the start.
    const auto cShortcut = saved("c").shortcut;
    autosave->edit(renamed(saved("b"), "B"));  // occupies the worker
    run();
    autosave->edit(withShortcut(saved("a"), chord));
    // The new name gives c something left to save once its chord is dropped.
    autosave->edit(withShortcut(renamed(saved("c"), "C"), chord));
    EXPECT_EQ(queuedIDs(), (std::vector<std::string>{"a", "c"}));
    answer();
    answer();
    run();
    // The second keeps its saved shortcut; its new name is saved.
    ASSERT_EQ(store.calls.size(), 3u);
    // The three answers go to b, then a, then c, in the order the edits were queued.
    answer();
    EXPECT_FALSE(autosave->isSaving());
    EXPECT_EQ(saved("a").shortcut, chord);
    EXPECT_EQ(saved("c").name, "C");
    EXPECT_EQ(saved("c").shortcut, cShortcut);
    EXPECT_TRUE(autosave->errors().empty());
    EXPECT_TRUE(autosave->drafts().empty());
    EXPECT_EQ(autosave->shortcutRefusals().at(ProjectID{"c"}),
              std::string(autosave_text::duplicateShortcut) + " Ctrl+1 switches to “Project a”.");
}

// A new shortcut refused by the checks or by the registration leaves the saved one; the edit's other
// changes are saved, and the refusal is told until the next recording.
TEST_F(AutosaveTest, ARefusedShortcutKeepsTheSavedOneAndTheOtherChangesAreSaved) {
    const ShortcutChord taken{123, control | ShortcutModifiers::option(), "\xEF\x9C\x82"};
    // Project c's chord, with a new name.
    autosave->edit(withShortcut(renamed(saved("a"), "Lab"), saved("c").shortcut));
    // The refused chord is gone from the draft at once, while the new name stays in it and is
    // saved.
    EXPECT_EQ(autosave->project(ProjectID{"a"})->shortcut, std::nullopt);
    run();
    answer();
    EXPECT_EQ(saved("a").name, "Lab");
    EXPECT_EQ(saved("a").shortcut, std::nullopt);
    const std::string told = autosave->shortcutRefusals().at(ProjectID{"a"});
    EXPECT_TRUE(told.starts_with(std::string(autosave_text::duplicateShortcut) + " Ctrl+")) << told;
    EXPECT_TRUE(told.ends_with(" switches to “Project c”.")) << told;

    // A chord the registration refuses: the save fails once, and the name is saved without it.
    autosave->dismissShortcutRefusal(ProjectID{"a"});
    EXPECT_TRUE(autosave->shortcutRefusals().empty());
    autosave->edit(withShortcut(renamed(saved("a"), "Lab 2"), taken));
    run();
    ASSERT_EQ(store.calls.size(), 2u);
    // The local checks let this chord through, so the first attempt sends it; only the
    // registration can tell that it is taken.
    EXPECT_EQ(store.calls[1].project.shortcut, taken);
    // The second field is what sets this failure apart. With a registration error in it, the
    // controller drops the chord and saves again by itself, which is the third call below, instead
    // of listing an error.
    answer(ProjectSaveFailure{
        "Projects were not changed.",
        GlobalShortcutRegistrationFailure::conflict(GlobalShortcutRegistrationFailure::takenStatus)});
    ASSERT_EQ(store.calls.size(), 3u);
    EXPECT_EQ(store.calls[2].project.shortcut, std::nullopt);
    EXPECT_EQ(autosave->project(ProjectID{"a"})->shortcut, std::nullopt);
    answer();
    EXPECT_EQ(saved("a").name, "Lab 2");
    EXPECT_TRUE(autosave->errors().empty());
    EXPECT_TRUE(autosave->drafts().empty());
    EXPECT_EQ(autosave->shortcutRefusals().at(ProjectID{"a"}),
              "Ctrl+Alt+Left is taken by another application or the window manager. Choose another shortcut "
              "and try again.");

    // Typing on sends no shortcut; the refusal stays told.
    autosave->edit(renamed(saved("a"), "Lab 3"));
    run();
    EXPECT_EQ(store.calls.back().project.shortcut, std::nullopt);
    answer();
    EXPECT_EQ(saved("a").name, "Lab 3");
    // A later save that succeeds does not clear the refusal; dismissing it or discarding the edit
    // does.
    EXPECT_TRUE(autosave->shortcutRefusals().contains(ProjectID{"a"}));

    // Any other failure of a save is the save's, as before.
    autosave->edit(withShortcut(renamed(saved("a"), "Lab 4"), ShortcutChord{21, control | shift, "4"}));
    run();
    answer("The disk is full.");
    EXPECT_EQ(autosave->errors().at(ProjectID{"a"}), "Couldn’t save this project. The disk is full.");
    // Without a registration error the chord is not to blame, so it stays in the draft along with
    // the name, ready for a retry.
    EXPECT_EQ(autosave->project(ProjectID{"a"})->shortcut, (ShortcutChord{21, control | shift, "4"}));
}

}  // namespace
}  // namespace quorvane
