/*
 * Times three steps over one synthetic workspace: encoding it to text, decoding that text and
 * validating the workspace in memory. The data comes from plain counters with no randomness, so a
 * given size has the same content in each benchmark. Building it, and encoding the text to be
 * decoded, happens before the timed loops. The record count is reported as the complexity
 * parameter, from which the library fits a growth curve.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "model/JsonCoding.h"
#include "model/PersistedWorkspace.h"

namespace quorvane {
namespace {

// Also the modulus that picks a record's entry in projectLayouts, so that list must hold exactly
// this many, in project order.
constexpr std::int64_t kProjects = 12;

// Stores n big-endian in bytes 8 to 15, so n = 258 puts 1 in byte 14 and 2 in byte 15. Ids of one
// kind stay distinct for n below 2^56.
Uuid numberedUuid(std::uint8_t kind, std::int64_t n) {
    Uuid uuid;
    uuid.bytes[0] = kind;
    for (int i = 0; i < 8; ++i) uuid.bytes[15 - i] = static_cast<std::uint8_t>(n >> (8 * i));
    uuid.bytes[6] = 0x40;  // version 4
    // Must follow the loop, which writes the top byte of n here and would wipe out the variant
    // bits.
    uuid.bytes[8] = 0x80;
    return uuid;
}

ProjectID projectNumber(std::int64_t n) {
    return ProjectID{"project-" + std::to_string(n)};
}

// 1360 and 615 are the room the window leaves in the area, 2560 - 1200 and 1415 - 800, so the last
// two numbers are fractions of it. For n = 405 the offset is 5, the frame starts at (5.5, 35) and
// the fractions are 5/1360 and 10/615.
WindowDisplayPlacement placementOn(DisplayIdentityID display, std::int64_t n) {
    const double offset = static_cast<double>(n % 400);
    return {display,         {0, 25, 2560, 1415},  {offset + 0.5, offset + 30, 1200, 800},
            offset / 1360.0, (offset + 5) / 615.0, WindowDisplayPlacement::Provenance::inferred};
}

// A valid workspace: `records` windows spread over 12 projects, each with a working placement on the
// two-display arrangement, one saved arrangement holding the placements of every tenth window and
// recovery states for every twentieth.
PersistedWorkspace benchmarkWorkspace(std::int64_t records) {
    PersistedWorkspace workspace;
    const DisplayIdentityID left{numberedUuid(0xD1, 1)}, right{numberedUuid(0xD1, 2)};
    const DisplayTopologyKey both{{left, right}, DisplayTopologyKey::Mode::extended};
    workspace.displayState.automaticRecoveryEnabled = true;
    workspace.displayState.knownIdentities = {{left, {numberedUuid(0xE1, 1), true, 1552, 41002, 1}},
                                              {right, {numberedUuid(0xE1, 2), false, 7789, 1234, 2}}};
    SavedDisplayArrangement desk{numberedUuid(0xA1, 1), "Desk", both, {}, {}};
    for (std::int64_t p = 0; p < kProjects; ++p) {
        const ProjectID id = projectNumber(p);
        workspace.projects.push_back({id, "Project " + std::to_string(p), "folder.fill", ProjectColor::blue,
                                      ShortcutChord{static_cast<std::uint32_t>(p), {6}, "k"}, p});
        workspace.projectLayouts.push_back(ProjectLayoutConfiguration::defaultConfiguration(id));
        desk.projects.push_back({ProjectLayoutConfiguration::defaultConfiguration(id), {id, left, right}});
        workspace.displayState.projectDefaults.push_back({id, left, std::nullopt});
    }
    workspace.activeProjectID = projectNumber(0);
    for (std::int64_t r = 0; r < records; ++r) {
        const ProjectID project = projectNumber(r % kProjects);
        PersistedWindowRecord record;
        record.id = WindowRecordID{numberedUuid(0xB1, r)};
        record.membership = WindowMembership::project(project);
        record.assignmentOrigin = AssignmentOrigin::currentProject();
        record.freeformFrame = CodableFrame{static_cast<double>(r % 300), 40, 1024, 768};
        record.savedFrame = record.freeformFrame;
        record.fingerprint = {"org.example.app" + std::to_string(r % 40),
                              "main",
                              std::nullopt,
                              "Document " + std::to_string(r),
                              "AXWindow",
                              "AXStandardWindow"};
        record.lastFocusedAt = 787000000.0 + static_cast<double>(r);
        // The first number follows the same r % 40 as the application name, so records of one
        // application share it, while 4000 + r differs per record.
        record.windowServerIdentity = WindowServerIdentity{static_cast<std::int32_t>(1000 + r % 40),
                                                           786000000.5, static_cast<std::uint32_t>(4000 + r)};
        record.lastSeenAt = 787100000.25;
        workspace.windows.push_back(record);
        workspace.projectLayouts[static_cast<std::size_t>(r % kProjects)].memberOrder.push_back(record.id);
        // With 12 projects, r and r % 12 have the same parity, so a project's windows all land on
        // one display. Multiples of 10 are even, so the saved arrangement and the recovery states
        // below use placements on the left display only.
        const DisplayIdentityID display = r % 2 == 0 ? left : right;
        workspace.displayState.workingPlacements.push_back(
            {record.id, project, {both, placementOn(display, r), std::nullopt}});
        if (r % 10 == 0) desk.placements.push_back({record.id, project, placementOn(display, r)});
        if (r % 20 == 0)
            workspace.displayState.recoveryStates.push_back({record.id,
                                                             project,
                                                             {both, placementOn(display, r), desk.id},
                                                             {both, placementOn(left, r + 1), std::nullopt},
                                                             false});
    }
    // Copied in only now, because the loop above is still adding placements to desk.
    workspace.displayState.arrangements = {desk};
    workspace.savedAt = 787200000.125;
    return workspace;
}

void encodeWorkspace(benchmark::State& state) {
    const PersistedWorkspace workspace = benchmarkWorkspace(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto text = encodeWorkspaceDocument(workspace);
        bytes = text->size();
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetComplexityN(state.range(0));
}
// Range steps through powers of the multiplier between its ends, so the sizes are 625, 1024, 2048,
// 4096 and 5000.
BENCHMARK(encodeWorkspace)->RangeMultiplier(2)->Range(625, 5000)->Unit(benchmark::kMillisecond)->Complexity();

void decodeWorkspace(benchmark::State& state) {
    const std::string text = *encodeWorkspaceDocument(benchmarkWorkspace(state.range(0)));
    for (auto _ : state) {
        auto decoded = decodeJsonText<PersistedWorkspace>(text);
        if (!decoded) state.SkipWithError("the benchmark workspace does not decode");
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(decodeWorkspace)->RangeMultiplier(2)->Range(625, 5000)->Unit(benchmark::kMillisecond)->Complexity();

void validateWorkspace(benchmark::State& state) {
    const PersistedWorkspace workspace = benchmarkWorkspace(state.range(0));
    // validate() returns a set value when it finds a problem. Checking once before the loop keeps
    // a rejected workspace, which might end validation early, from being timed.
    if (workspace.validate()) state.SkipWithError("the benchmark workspace is not valid");
    for (auto _ : state) benchmark::DoNotOptimize(workspace.validate());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(validateWorkspace)
    ->RangeMultiplier(2)
    ->Range(625, 5000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace
}  // namespace quorvane
