/*
 * Gives shortcut tests one-call builders for chords and projects, and a switcher whose work can be
 * read back from plain fields. Code under test calls the switcher through its interface; the test
 * then reads the ids it logged and one flag that sums up the admissions it was handed. The
 * keyboard fixture joins executor, clock and desktop, so a test decides when work runs.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "async/ManualExecutor.h"
#include "async/VirtualClock.h"
#include "model/VirtualProject.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimUuidGenerator.h"
#include "shortcuts/GlobalShortcutProjectSwitching.h"

// What the shortcut tests share: chords, projects, a switcher that records, and a simulated desktop.
namespace quorvane::shortcuttest {

inline constexpr ShortcutModifiers command = ShortcutModifiers::command();
inline constexpr ShortcutModifiers option = ShortcutModifiers::option();
inline constexpr ShortcutModifiers control = ShortcutModifiers::control();
inline constexpr ShortcutModifiers shift = ShortcutModifiers::shift();
inline constexpr ShortcutModifiers function = ShortcutModifiers::function();

inline ShortcutChord chord(std::uint32_t keyCode, ShortcutModifiers modifiers,
                           std::string keyEquivalent = "1") {
    return {keyCode, modifiers, std::move(keyEquivalent)};
}

// The id is copied into ProjectID, not moved, because the name is built from it afterwards: "a"
// gives the name "Project a".
inline VirtualProject project(std::string id, std::int64_t sortOrder, std::optional<ShortcutChord> shortcut) {
    VirtualProject result;
    result.id = ProjectID{id};
    result.name = "Project " + id;
    result.symbolName = "folder";
    result.sortOrder = sortOrder;
    result.shortcut = std::move(shortcut);
    return result;
}

// Records every switch it is asked for.
class RecordingSwitcher final : public GlobalShortcutProjectSwitching {
public:
    Task<void> switchProject(ProjectID project, std::optional<WindowIdentifier> activatedWindow,
                             std::shared_ptr<GeometryWriteLease> admission) override {
        switches.push_back(project.rawValue);
        // One bad call makes this false for good. The lease is tested for null before isValid() is
        // called on it, and a call that names an activated window counts as bad too.
        admissionsValid = admissionsValid && admission && admission->isValid() && !activatedWindow;
        co_return;
    }

    std::vector<std::string> switches;
    bool admissionsValid = true;
};

// A simulated desktop on a manual main executor.
struct SimKeyboardFixture {
    // The desktop is built from main and clock, so both must stay declared above it: members are
    // initialised in declaration order and destroyed in reverse.
    ManualExecutor main;
    VirtualClock clock;
    SimDesktop desktop{main, clock};
    SimUuidGenerator uuids;
};

}  // namespace quorvane::shortcuttest
