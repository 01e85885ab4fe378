// Global shortcuts on a private X session (scripts/x-session): registering and unregistering the hot keys
// of 9 and 50 projects (wall time and round trips), and translating 128 key codes under 4 modifier sets
// with the followed keymap beside reading the keymap again for every key.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "XBenchChild.h"
#include "async/ManualExecutor.h"
#include "platform/VirtualKeyPositions.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "platform/x11/SystemHotKeys.h"
#include "platform/x11/SystemKeyboardLayout.h"
#include "platform/x11/X11Keyboard.h"
#include "shortcuts/CurrentKeyboardLayout.h"
#include "shortcuts/GlobalShortcutController.h"
#include "shortcuts/GlobalShortcutRegistrar.h"

namespace quorvane {
namespace {

using namespace std::chrono_literals;

// Fills the controller's switching dependency with a coroutine that finishes without doing any
// work. The benchmarks below only register and unregister chords, so the controller needs
// something to hold but no windows to move.
class NoSwitching final : public GlobalShortcutProjectSwitching {
public:
    Task<void> switchProject(ProjectID, std::optional<WindowIdentifier>,
                             std::shared_ptr<GeometryWriteLease>) override {
        // This statement is what makes the function a coroutine and gives the caller its Task; an
        // empty body would return nothing.
        co_return;
    }
};

// The declaration order follows the dependencies: keyboard is connected with main, and hotKeys and
// layout are built on keyboard. Members are destroyed in reverse, so the users go before what they
// use.
struct Rig {
    ManualExecutor main;
    SystemUuidGenerator uuids;
    std::unique_ptr<X11Keyboard> keyboard;
    std::unique_ptr<SystemHotKeys> hotKeys;
    std::unique_ptr<SystemKeyboardLayout> layout;

    // Connects on the first call and keeps the outcome in a static, a null one included, so a
    // failed connection is not tried again and each later benchmark skips. The object comes from
    // new and is not deleted here, so the static registrar in registration(), which is given
    // hotKeys and main, cannot outlive it.
    static Rig* get() {
        static Rig* rig = [] {
            auto* made = new Rig;
            auto keyboard = X11Keyboard::connect(made->main, std::nullopt, 5s);
            // The cast is needed because a lambda without a declared return type must deduce the
            // same type, Rig*, from each return.
            if (!keyboard) return static_cast<Rig*>(nullptr);
            made->keyboard = std::move(keyboard).value();
            made->hotKeys = std::make_unique<SystemHotKeys>(*made->keyboard);
            made->layout = std::make_unique<SystemKeyboardLayout>(*made->keyboard);
            return made;
        }();
        return rig;
    }
};

// Projects on control + option and the first `count` keys that exist.
std::vector<VirtualProject> projects(int count) {
    std::vector<VirtualProject> result;
    // Stops at `count` projects or after code 127, whichever comes first, so the result is shorter
    // than asked when too few codes have a key name.
    for (std::uint32_t code = 0; code < 128 && static_cast<int>(result.size()) < count; ++code) {
        if (!xkbKeyName(code)) continue;
        VirtualProject project;
        project.id = ProjectID{std::string("p").append(std::to_string(code))};
        project.name = project.id.rawValue;
        project.sortOrder = code;
        // The modifiers and the label are the same throughout and only the key code differs, so no
        // two projects ask for the same chord.
        project.shortcut =
            ShortcutChord{code, ShortcutModifiers::control() | ShortcutModifiers::option(), "k"};
        result.push_back(project);
    }
    return result;
}

// Both benchmarks run through here, and `measureRegister` picks which half of the register and
// unregister pair is timed. The other half runs with the clock paused, so an iteration starts and
// ends with the chords unregistered.
void registration(benchmark::State& state, bool measureRegister) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session");
    // Made once and shared by the runs for every size, while the controller is new for each run.
    // It must come after the null check, since it binds to the rig's members.
    static auto registrar = std::make_shared<GlobalShortcutRegistrar>(*rig->hotKeys, rig->main, rig->uuids);
    auto controller = GlobalShortcutController::create(
        projects(static_cast<int>(state.range(0))), std::make_shared<NoSwitching>(), registrar, rig->uuids);
    std::uint64_t roundTrips = 0;
    for (auto _ : state) {
        if (!measureRegister) {
            state.PauseTiming();
            controller->registerAll();
            state.ResumeTiming();
        }
        // Read after the untimed registration, and read again before the untimed unregistration,
        // so the sum holds the measured call alone. A count going from 100 to 150 across that call
        // adds 50.
        const std::uint64_t before = rig->keyboard->roundTrips();
        if (measureRegister) {
            controller->registerAll();
        } else {
            controller->unregisterAll();
        }
        roundTrips += rig->keyboard->roundTrips() - before;
        if (measureRegister) {
            state.PauseTiming();
            controller->unregisterAll();
            state.ResumeTiming();
        }
    }
    // Marks the whole run as failed, so that the time of an incomplete registration does not pass
    // for a result.
    if (!controller->diagnostics().empty()) state.SkipWithError("a chord did not register");
    // kAvgIterations divides the sum by the iterations: 500 round trips over 10 iterations are
    // shown as 50.
    state.counters["roundTrips"] =
        benchmark::Counter(static_cast<double>(roundTrips), benchmark::Counter::kAvgIterations);
}

void BM_RegisterAll(benchmark::State& state) {
    registration(state, true);
}
void BM_UnregisterAll(benchmark::State& state) {
    registration(state, false);
}
BENCHMARK(BM_RegisterAll)->Arg(9)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnregisterAll)->Arg(9)->Arg(50)->Unit(benchmark::kMillisecond);

const ShortcutModifiers modifierSets[] = {{},
                                          ShortcutModifiers::shift(),
                                          ShortcutModifiers::option(),
                                          ShortcutModifiers::shift() | ShortcutModifiers::option()};

void BM_CharacterCachedKeymap(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session");
    // Built before the loop, so its construction is not timed. An iteration then looks up 128
    // codes under 4 modifier sets, 512 characters.
    CurrentKeyboardLayout layout(*rig->layout);
    for (auto _ : state) {
        for (std::uint32_t code = 0; code < 128; ++code)
            for (const ShortcutModifiers modifiers : modifierSets)
                benchmark::DoNotOptimize(layout.character(code, modifiers));
    }
}
BENCHMARK(BM_CharacterCachedKeymap)->Unit(benchmark::kMillisecond);

// Goes through the same 512 pairs as the cached benchmark, so the two times per iteration compare
// directly, but asks the keyboard itself with a fresh keymap for each pair.
void BM_CharacterKeymapPerCall(benchmark::State& state) {
    Rig* rig = Rig::get();
    if (rig == nullptr) return state.SkipWithError("no X session");
    for (auto _ : state) {
        for (std::uint32_t code = 0; code < 128; ++code) {
            for (const ShortcutModifiers modifiers : modifierSets) {
                benchmark::DoNotOptimize(rig->keyboard->keyTextFromFreshKeymap(
                    code, modifiers.contains(ShortcutModifiers::shift()),
                    modifiers.contains(ShortcutModifiers::option())));
            }
        }
    }
}
// The fixed count replaces the library's own search for a long enough run; two iterations already
// make 1024 fresh keymap reads.
BENCHMARK(BM_CharacterKeymapPerCall)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace quorvane

// Runs itself inside a private X session unless it already is in one.
int main(int argc, char** argv) {
    return quorvane::bench::runBenchmarksInXSession(QV_X_SESSION, argc, argv);
}
