/*
 * Times planning an addition, a reorder and a deletion in a project list, and applying a planned
 * addition to a whole workspace, for 25 to 200 projects. Every project is derived from its number,
 * so a list and its newcomer fit together without further checks.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/PersistedWorkspace.h"
#include "model/ProjectListPlanning.h"

namespace quorvane {
namespace {

// Two modifier sets and 100 key codes cover the numbers 0 to 199. Number 200 would repeat the
// chord of number 100.
constexpr std::uint8_t kControlOption = ShortcutModifiers::controlBit | ShortcutModifiers::optionBit;
constexpr std::uint8_t kControlShift = ShortcutModifiers::controlBit | ShortcutModifiers::shiftBit;

VirtualProject numberedProject(std::int64_t n) {
    // Key codes stay below 128; the modifiers keep the 200 chords apart.
    const ShortcutChord chord{static_cast<std::uint32_t>(n % 100),
                              {n < 100 ? kControlOption : kControlShift},
                              std::string(1, static_cast<char>('a' + n % 26))};
    return {ProjectID{"project-" + std::to_string(n)},
            "Project " + std::to_string(n),
            "folder.fill",
            ProjectColor::indigo,
            chord,
            n};
}

std::vector<VirtualProject> projectList(std::int64_t count) {
    std::vector<VirtualProject> projects;
    // A project's sort order equals its place in the list.
    for (std::int64_t n = 0; n < count; ++n) projects.push_back(numberedProject(n));
    return projects;
}

void planAddition(benchmark::State& state) {
    // The list is one short, so that it reaches the stated size with the newcomer. At 200 the
    // newcomer is number 199, the last one with a chord of its own.
    const std::vector<VirtualProject> projects = projectList(state.range(0) - 1);
    VirtualProject added = numberedProject(state.range(0) - 1);
    for (auto _ : state) benchmark::DoNotOptimize(planProjectAddition(added, projects));
    state.SetComplexityN(state.range(0));
}
// `Range` keeps both ends and fills in powers of the multiplier between them: 25, 32, 64, 128 and
// 200.
BENCHMARK(planAddition)->RangeMultiplier(2)->Range(25, 200)->Complexity();

void planReorder(benchmark::State& state) {
    const std::vector<VirtualProject> projects = projectList(state.range(0));
    // Holds each id exactly once, in reverse, so every project changes place except the middle one
    // of an odd count.
    std::vector<ProjectID> reversed;
    for (auto it = projects.rbegin(); it != projects.rend(); ++it) reversed.push_back(it->id);
    for (auto _ : state) benchmark::DoNotOptimize(planProjectReorder(reversed, projects));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(planReorder)->RangeMultiplier(2)->Range(25, 200)->Complexity();

void planDeletion(benchmark::State& state) {
    const std::vector<VirtualProject> projects = projectList(state.range(0));
    const auto destination = ProjectDeletionDestination::project(projects.front().id);
    // Taken from the middle: index 12 of 25. With at least 25 projects this is never the first
    // one, which receives the windows.
    const ProjectID deleted = projects[projects.size() / 2].id;
    for (auto _ : state)
        benchmark::DoNotOptimize(planProjectDeletion(deleted, projects, projects.front().id, destination));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(planDeletion)->RangeMultiplier(2)->Range(25, 200)->Complexity();

// Applying an addition to a workspace of that many projects, with one window per project.
void applyAddition(benchmark::State& state) {
    PersistedWorkspace workspace;
    workspace.projects = projectList(state.range(0) - 1);
    workspace.activeProjectID = workspace.projects.front().id;
    for (const VirtualProject& project : workspace.projects) {
        PersistedWindowRecord record;
        record.id = WindowRecordID{};
        // The sort order is split over the last two bytes, high byte first, which gives each
        // project's window a record id of its own.
        record.id.rawValue.bytes[14] = static_cast<std::uint8_t>(project.sortOrder >> 8);
        record.id.rawValue.bytes[15] = static_cast<std::uint8_t>(project.sortOrder);
        record.membership = WindowMembership::project(project.id);
        record.fingerprint.bundleIdentifier = "org.example.editor";
        workspace.windows.push_back(record);
        workspace.projectLayouts.push_back(ProjectLayoutConfiguration::defaultConfiguration(project.id));
        // The layout has to name the record just added, so that windows and layouts of the
        // workspace agree.
        workspace.projectLayouts.back().memberOrder = {record.id};
    }
    const auto plan = planProjectAddition(numberedProject(state.range(0) - 1), workspace.projects);
    // After `SkipWithError` the library does not enter the loop below, so an empty plan is never
    // dereferenced.
    if (!plan) state.SkipWithError("the addition cannot be planned");
    for (auto _ : state) {
        auto applied = workspace.applyingProjectPlan(*plan, 787000000);
        if (!applied) state.SkipWithError("the planned workspace is not valid");
        benchmark::DoNotOptimize(applied);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(applyAddition)->RangeMultiplier(2)->Range(25, 200)->Complexity();

}  // namespace
}  // namespace quorvane
