/*
 * Times the validation of one edited draft against 10, 100 and 1000 saved projects. The controller
 * is handed the draft through `edit`, and each pass then calls `validate` for its id.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "async/ManualExecutor.h"
#include "shortcuts/ProjectAutosaveController.h"

namespace quorvane {
namespace {

// Saved projects on distinct chords; the draft's chord is on none of them, so every project is compared.
std::vector<VirtualProject> savedProjects(std::int64_t count) {
    std::vector<VirtualProject> projects;
    for (std::int64_t n = 0; n < count; ++n) {
        const auto modifiers = static_cast<std::uint8_t>(ShortcutModifiers::controlBit | ((n / 100) % 8));
        projects.push_back({ProjectID{"project-" + std::to_string(n)}, "Project " + std::to_string(n),
                            "folder.fill", ProjectColor::blue,
                            ShortcutChord{static_cast<std::uint32_t>(n % 100), {modifiers}, "a"}, n});
    }
    return projects;
}

// Completes at once with no failure and stores nothing.
Task<std::optional<ProjectSaveFailure>> neverSaved(VirtualProject) {
    co_return std::nullopt;
}

void validate(benchmark::State& state) {
    ManualExecutor main;
    const auto saved = savedProjects(state.range(0));
    // The callback returns a copy of the whole list, so each read of it costs time that grows with
    // the number of projects.
    auto autosave = ProjectAutosaveController::create(
        main, [&saved] { return saved; },
        [](VirtualProject project) { return neverSaved(std::move(project)); });
    VirtualProject draft = saved.front();
    draft.name = "  Renamed project  ";
    // Saved key codes stop at 99, so 120 matches none of them, whatever the modifiers.
    draft.shortcut = ShortcutChord{120, {ShortcutModifiers::commandBit | ShortcutModifiers::shiftBit}, "x"};
    autosave->edit(draft);
    for (auto _ : state) benchmark::DoNotOptimize(autosave->validate(draft.id));
    state.SetComplexityN(state.range(0));
    // The draft is dropped and the executor drained while `saved`, which the callback holds by
    // reference, still exists.
    autosave->discard(draft.id);
    main.runUntilIdle();
}
BENCHMARK(validate)->Arg(10)->Arg(100)->Arg(1000)->Complexity();

}  // namespace
}  // namespace quorvane
