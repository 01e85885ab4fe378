#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "X11KeyboardRig.h"
#include "X11WindowQuery.h"
#include "platform/KeyboardHolding.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/x11/SystemKeyboardHold.h"
#include "shortcuts/CurrentKeyboardLayout.h"
#include "shortcuts/GlobalShortcutController.h"
#include "shortcuts/GlobalShortcutRegistrar.h"
#include "support/TemporaryFolder.h"

namespace quorvane::x11test {
namespace {

constexpr std::uint8_t controlOption = hotkey::control | hotkey::option;

class RecordingSwitcher final : public GlobalShortcutProjectSwitching {
public:
    Task<void> switchProject(ProjectID project, std::optional<WindowIdentifier>,
                             std::shared_ptr<GeometryWriteLease>) override {
        switches.push_back(project.rawValue);
        if (joins != nullptr) joins->hold();  // as a switch does, which then never ends
        co_return;
    }
    std::vector<std::string> switches;
    KeyboardHolding* joins = nullptr;
};

VirtualProject project(const std::string& id, std::int64_t order, std::uint32_t keyCode, std::string text) {
    VirtualProject result;
    result.id = ProjectID{id};
    result.name = id;
    result.symbolName = "folder";
    result.sortOrder = order;
    result.shortcut =
        ShortcutChord{keyCode, ShortcutModifiers::control() | ShortcutModifiers::option(), std::move(text)};
    return result;
}

// The shortcut controller on the X rig, with projects on control + option + 1 and 2.
class X11HotKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig_.ready());
        controller_ = GlobalShortcutController::create(
            {project("one", 0, 18, "1"), project("two", 1, 19, "2")}, switcher_,
            std::make_shared<GlobalShortcutRegistrar>(rig_.hotKeys(), rig_.desktop().main(), uuids_), uuids_);
    }

    // Presses each chord in turn and waits until as many switches were asked for.
    bool pressAndWait(const std::vector<std::uint32_t>& keyCodes) {
        const std::size_t expected = switcher_->switches.size() + keyCodes.size();
        for (const std::uint32_t keyCode : keyCodes) {
            if (!rig_.press(keyCode, controlOption)) {
                ADD_FAILURE() << "xdotool did not press key " << keyCode;
                return false;
            }
        }
        if (rig_.desktop().waitUntil([&] { return switcher_->switches.size() >= expected; }, 10s))
            return true;
        ADD_FAILURE() << switcher_->switches.size() << " switches of " << expected;
        return false;
    }

    // Starts an xterm whose shell writes what it reads to `typed` (at most `bytes`, all when empty) and
    // activates it until it is the active window: a request for a window the window manager has not taken
    // yet is dropped, and on a loaded machine the xterm names its window well before that.
    std::unique_ptr<ChildProcess> startTypingXterm(const std::filesystem::path& typed,
                                                   const std::string& bytes) {
        const std::string reader = bytes.empty() ? "exec cat" : "head -c " + bytes;
        auto xterm = ChildProcess::start({"/usr/bin/xterm", "-T", "Typing", "-e", "sh", "-c",
                                          "stty raw -echo; " + reader + " > '" + typed.string() + "'"},
                                         rig_.desktop().environment());
        if (xterm == nullptr) return nullptr;
        XQuery query(rig_.desktop().session().display());
        const bool active = rig_.desktop().waitUntil(
            [&] {
                const auto element = rig_.desktop().windowTitled(xterm->pid(), "Typing");
                if (!element) return false;
                const auto window = static_cast<xcb_window_t>(
                    rig_.desktop().desktop().accessibility().windowNumber(*element).windowNumber);
                if (query.activeWindow() == window) return true;
                rig_.desktop().run("xdotool", {"windowactivate", std::to_string(window)});
                return false;
            },
            30s);
        return active ? std::move(xterm) : nullptr;
    }

    X11KeyboardRig rig_;
    SystemUuidGenerator uuids_;
    std::shared_ptr<RecordingSwitcher> switcher_ = std::make_shared<RecordingSwitcher>();
    std::shared_ptr<GlobalShortcutController> controller_;
};

TEST_F(X11HotKeyTest, EachChordSwitchesOnceWhateverTheLocks) {
    controller_->registerAll();
    ASSERT_TRUE(controller_->diagnostics().empty());
    ASSERT_TRUE(pressAndWait({18, 19}));
    ASSERT_TRUE(rig_.pressKeysym("Num_Lock"));
    ASSERT_TRUE(pressAndWait({18}));
    ASSERT_TRUE(rig_.pressKeysym("Caps_Lock"));
    ASSERT_TRUE(pressAndWait({19}));
    rig_.desktop().main().runUntilIdle();
    EXPECT_EQ(switcher_->switches, (std::vector<std::string>{"one", "two", "one", "two"}));
}

TEST_F(X11HotKeyTest, AHeldChordIsOnePress) {
    controller_->registerAll();
    // Held well past the server's auto-repeat delay, then another chord that marks the end.
    ASSERT_TRUE(
        rig_.desktop().run("xdotool", {"keydown", "ctrl+alt+1", "sleep", "1", "keyup", "ctrl+alt+1"}));
    ASSERT_TRUE(pressAndWait({19}));
    rig_.desktop().main().runUntilIdle();
    EXPECT_EQ(switcher_->switches, (std::vector<std::string>{"one", "two"}));
}

TEST_F(X11HotKeyTest, AChordHeldByAnotherClientIsAConflictWithNoPartialGrab) {
    ASSERT_EQ(rig_.holdElsewhere(20, controlOption), 0);
    auto projects = controller_->projects();
    projects.push_back(project("three", 2, 20, "3"));
    controller_->registerAll();
    EXPECT_EQ(controller_->updateProjects(projects), GlobalShortcutRegistrationFailure::conflict(-9878));
    EXPECT_EQ(controller_->projects().size(), 2u);
    // None of the lock variants stayed grabbed: the other client gets them all.
    EXPECT_EQ(rig_.holdElsewhere(20, controlOption, XCB_MOD_MASK_LOCK), 0);
    EXPECT_EQ(rig_.holdElsewhere(20, controlOption, XCB_MOD_MASK_2), 0);
    EXPECT_EQ(rig_.holdElsewhere(20, controlOption, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), 0);
    ASSERT_TRUE(pressAndWait({18}));
}

TEST_F(X11HotKeyTest, AfterUnregisteringTheKeyReachesTheFocusedXterm) {
    controller_->registerAll();
    ASSERT_TRUE(pressAndWait({19}));
    controller_->unregisterAll();

    // An xterm whose shell writes the first byte it reads to a file.
    const quorvane::testing::TemporaryFolder folder;
    const auto typed = folder.path() / "typed";
    const auto xterm = startTypingXterm(typed, "1");
    ASSERT_NE(xterm, nullptr);
    ASSERT_TRUE(rig_.press(19, controlOption));
    // The xterm's shell may start well after its window is active on a loaded machine.
    EXPECT_TRUE(rig_.desktop().waitUntil(
        [&] { return std::filesystem::exists(typed) && std::filesystem::file_size(typed) > 0; }, 30s));
    rig_.desktop().main().runUntilIdle();
    EXPECT_EQ(switcher_->switches, (std::vector<std::string>{"two"}));
}

// The keys typed right after a chord wait while the keyboard is held for the switch it starts. Here nothing
// ends the hold, as a stuck program would not: it ends by itself, after a second when no switch joined it,
// after three when one did, and the keys reach the focused xterm then, in order, Shift included, none lost
// or twice.
TEST_F(X11HotKeyTest, KeysTypedAfterAChordReachTheFocusedWindowWhenTheHoldRunsOut) {
    // As the program has it: hot keys hold the keyboard.
    SystemKeyboardHold holding(rig_.keyboard());
    controller_->registerAll();
    const quorvane::testing::TemporaryFolder folder;
    const auto typed = folder.path() / "typed";
    const auto xterm = startTypingXterm(typed, "");
    ASSERT_NE(xterm, nullptr);
    ASSERT_TRUE(rig_.desktop().waitUntil([&] { return std::filesystem::exists(typed); }, 30s));
    const auto text = [&] {
        std::ifstream file(typed);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };

    std::string expected;
    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined ? "a switch joined the hold" : "nothing joined the hold");
        switcher_->joins = joined ? &holding : nullptr;
        const std::string word = joined ? "WoRld" : "HeLlo";
        expected += word;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(rig_.desktop().run("xdotool", {"key", "ctrl+alt+2", "type", "--delay", "20", word}));
        ASSERT_TRUE(rig_.desktop().waitUntil([&] { return text().size() >= expected.size(); }, 20s))
            << text();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        rig_.desktop().settle();
        EXPECT_EQ(text(), expected);
        EXPECT_GE(elapsed, joined ? KeyboardHolding::longestHold : KeyboardHolding::unjoinedHold)
            << "the keys were not held";
    }
    rig_.desktop().main().runUntilIdle();
    EXPECT_EQ(switcher_->switches, (std::vector<std::string>{"two", "two"}));
}

TEST_F(X11HotKeyTest, TranslationAndChordsFollowALayoutChange) {
    CurrentKeyboardLayout layout(rig_.layout());
    EXPECT_EQ(layout.character(16, {}), "y");
    auto projects = controller_->projects();
    projects.push_back(project("letter", 2, 16, "y"));
    ASSERT_EQ(controller_->updateProjects(projects), std::nullopt);
    controller_->registerAll();
    int changes = 0;
    const EventSubscription subscription = rig_.layout().subscribeLayoutChanges([&] { ++changes; });
    ASSERT_TRUE(rig_.useLayout("de"));
    ASSERT_TRUE(
        rig_.desktop().waitUntil([&] { return changes > 0 && layout.character(16, {}) == "z"; }, 10s));
    EXPECT_EQ(layout.character(16, ShortcutModifiers::shift()), "Z");
    EXPECT_EQ(layout.character(50, {}), "^");
    ASSERT_TRUE(pressAndWait({16, 18}));
    EXPECT_EQ(switcher_->switches, (std::vector<std::string>{"letter", "one"}));
}

}  // namespace
}  // namespace quorvane::x11test
