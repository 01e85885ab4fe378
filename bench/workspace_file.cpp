/*
 * Measures saving and loading a workspace of 5,000 records through the on-disk store, each beside
 * its in-memory share: encoding for a save, decoding and validation for a load. All four
 * benchmarks build their input with the same function, so the gap within a pair shows roughly what
 * the rest of the store's work costs. Store operations are tasks that must be run on the executor
 * belonging to the same disk fixture.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "WorkspaceStoreOnDisk.h"
#include "model/PersistedWorkspace.h"
#include "model/ProjectLayoutConfiguration.h"
#include "model/VirtualProject.h"
#include "persistence/WorkspacePersistenceStore.h"
#include "platform/sim/SimUuidGenerator.h"

namespace quorvane {
namespace {

constexpr std::size_t recordCount = 5000;

// The default projects with `records` windows spread over them, each with a fingerprint and a frame.
PersistedWorkspace largeWorkspace(std::size_t records) {
    PersistedWorkspace workspace;
    workspace.projects = VirtualProject::defaultProjects();
    // Needs at least one default project, as does the modulo in the record loop.
    workspace.activeProjectID = workspace.projects.front().id;
    workspace.savedAt = 787000000;
    // Keeps layouts at the same index as their projects, which the record loop relies on when it
    // adds to memberOrder.
    for (const VirtualProject& project : workspace.projects)
        workspace.projectLayouts.push_back(ProjectLayoutConfiguration::defaultConfiguration(project.id));
    SimUuidGenerator uuids;
    for (std::size_t index = 0; index < records; ++index) {
        const std::size_t project = index % workspace.projects.size();
        PersistedWindowRecord record;
        record.id = WindowRecordID{uuids.makeRandom()};
        record.membership = WindowMembership::project(workspace.projects[project].id);
        record.assignmentOrigin = AssignmentOrigin::currentProject();
        // Forty application names repeat while document path and title stay unique: index 41 gives
        // app1 with document-41.
        record.fingerprint = {"com.example.app" + std::to_string(index % 40),
                              "main-window",
                              "/home/user/document-" + std::to_string(index) + ".txt",
                              "Document " + std::to_string(index),
                              "AXWindow",
                              "AXStandardWindow"};
        record.savedFrame = CodableFrame{static_cast<double>(index % 1500), 25, 1024, 768};
        record.lastSeenAt = 786999000;
        workspace.windows.push_back(record);
        // The membership set above and this list must name the same project, so both use one
        // index.
        workspace.projectLayouts[project].memberOrder.push_back(record.id);
    }
    return workspace;
}

// A full save over an existing file: validation, reading and checking the file on disk, the
// last-known-good copy, encoding, and two durable writes.
void saveWorkspace(benchmark::State& state) {
    const PersistedWorkspace workspace = largeWorkspace(recordCount);
    bench::WorkspaceStoreOnDisk disk;
    // This untimed save puts the file in place, so the first timed save already replaces an
    // existing one like those after it. A set result from save means failure.
    if (bench::runTask(disk.executor, disk.store->save(workspace))) state.SkipWithError("save failed");
    for (auto _ : state) {
        if (bench::runTask(disk.executor, disk.store->save(workspace))) state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(recordCount));
}
BENCHMARK(saveWorkspace)->Unit(benchmark::kMillisecond);

// Encoding alone, the part of a save that does not touch the disk.
void encodeWorkspace(benchmark::State& state) {
    const PersistedWorkspace workspace = largeWorkspace(recordCount);
    for (auto _ : state) benchmark::DoNotOptimize(encodeWorkspaceDocument(workspace));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(recordCount));
}
BENCHMARK(encodeWorkspace)->Unit(benchmark::kMillisecond);

// A start-up load: read, schema dispatch, decoding, validation and the last-known-good copy.
void loadWorkspace(benchmark::State& state) {
    bench::WorkspaceStoreOnDisk disk;
    // Gives load a file to read; without it the loop would have no saved workspace to time.
    if (bench::runTask(disk.executor, disk.store->save(largeWorkspace(recordCount))))
        state.SkipWithError("save failed");
    for (auto _ : state) {
        // The result lives for one iteration, so destroying the loaded workspace counts towards
        // the measured time.
        const WorkspaceLoadResult result = bench::runTask(disk.executor, disk.store->load());
        if (!result.workspace) state.SkipWithError("load failed");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(recordCount));
}
BENCHMARK(loadWorkspace)->Unit(benchmark::kMillisecond);

// Decoding and validation alone.
void decodeAndValidateWorkspace(benchmark::State& state) {
    // Encoded once before timing; the loop then decodes the same text repeatedly and needs neither
    // a store nor an executor.
    const std::string text = encodeWorkspaceDocument(largeWorkspace(recordCount)).value();
    for (auto _ : state) benchmark::DoNotOptimize(WorkspacePersistenceStore::decodeCurrent(text));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(recordCount));
}
BENCHMARK(decodeAndValidateWorkspace)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorvane
