/*
 * Builds a plan request in memory and times the planner on it, with no desktop, store or file
 * involved. makeRequest lays the displays side by side, deals the records out among them in turn
 * and gives each one a working placement equal to its window's frame. The request is built once
 * per size and passed unchanged to every plan call, so the loop measures planning and the release
 * of the plan.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "displayrecovery/DisplayRecoveryPlanner.h"

// The display-recovery planner over 10 to 1,000 records on one to three displays: every record with a
// working placement of the current topology, three in four tiled by a split layout. The planner must stay
// linear in records × displays plus its sorts.
namespace quorvane {
namespace {

// The byte holds n + 1, so display 0 gets 1. Ids stay distinct for n up to 254.
DisplayIdentityID identity(std::uint32_t n) {
    DisplayIdentityID id;
    id.rawValue.bytes[0] = static_cast<std::uint8_t>(n + 1);
    return id;
}

// Spreads n over two bytes, high byte first: record 258 gets 1 and 2. Ids stay distinct up to
// 65,535, well above the largest size here.
WindowRecordID record(std::int64_t n) {
    WindowRecordID id;
    id.rawValue.bytes[0] = static_cast<std::uint8_t>(n >> 8);
    id.rawValue.bytes[1] = static_cast<std::uint8_t>(n);
    id.rawValue.bytes[15] = 0x5A;
    return id;
}

// Needs at least one display, since records are dealt out by n % displays.
DisplayRecoveryPlanRequest makeRequest(std::int64_t records, std::int64_t displays) {
    DisplayRecoveryPlanRequest request;
    request.project = ProjectID{"work"};
    request.configuration = ProjectLayoutConfiguration::defaultConfiguration(request.project);
    request.configuration.preset = LayoutPreset::split;
    request.tiling = true;
    request.workingState = true;
    request.topology.signature.primaryScreenTop = 1080;
    DisplayTopologyKey key;
    for (std::int64_t index = 0; index < displays; ++index) {
        TopologyDisplay display;
        display.probe.runtimeID = static_cast<std::uint32_t>(index + 1);
        display.identity = DisplayIdentityResolution::resolved(identity(static_cast<std::uint32_t>(index)));
        display.isPrimary = index == 0;
        display.frame = Rect(1920.0 * static_cast<double>(index), 0, 1920, 1080);
        display.visibleFrame = display.frame;
        request.topology.signature.displays.push_back(display);
        key.identities.push_back(identity(static_cast<std::uint32_t>(index)));
    }
    request.topology.topologyKey = key;
    for (std::int64_t n = 0; n < records; ++n) {
        // With three displays, record 5 goes to display 2 at x = 3840 + 50 = 3890. The offset is
        // at most 390, so a window 600 wide stays inside its 1920-wide display.
        const auto onDisplay = static_cast<std::uint32_t>(n % displays);
        const double x = 1920.0 * onDisplay + static_cast<double>(n % 40) * 10;
        DisplayRecoveryMember member;
        member.recordID = record(n);
        member.projectID = request.project;
        // A reference into member, so all its fields must be set before the member is copied into
        // the request.
        WindowAutomationMetadata& window = member.window.emplace();
        // Process ids start at 1000, clear of the 1 given to the eligibility policy as its own
        // process.
        window.id = {static_cast<std::int32_t>(1000 + n), static_cast<std::uint64_t>(n)};
        window.bundleIdentifier = "com.example.editor";
        window.hasPersistentBundleIdentifier = true;
        window.role = "AXWindow";
        window.subrole = "AXStandardWindow";
        window.frame = Rect(x, 100, 600, 400);
        window.visibility = WindowVisibility::visibleCandidate;
        window.fullScreen = WindowBooleanState::known(false);
        window.movable = WindowBooleanState::known(true);
        window.resizable = WindowBooleanState::known(true);
        // Records 0, 4, 8 and so on float; the others follow the split layout.
        member.layoutOverride = n % 4 == 0 ? WindowLayoutOverride::floating : WindowLayoutOverride::automatic;
        request.members.push_back(member);
        const CodableFrame usable{1920.0 * onDisplay, 0, 1920, 1080};
        // Uses the same key as the request's topology, so the placement belongs to the current
        // display arrangement and not to an earlier one.
        request.displayState.workingPlacements.push_back({member.recordID,
                                                          request.project,
                                                          {key,
                                                           {identity(onDisplay),
                                                            usable,
                                                            {x, 100, 600, 400},
                                                            0.1,
                                                            0.1,
                                                            WindowDisplayPlacement::Provenance::inferred},
                                                           std::nullopt}});
    }
    return request;
}

void BM_DisplayRecoveryPlan(benchmark::State& state) {
    const DisplayRecoveryPlanRequest request = makeRequest(state.range(0), state.range(1));
    const DisplayRecoveryPlanner planner{WindowEligibilityPolicy{1}};
    for (auto _ : state) {
        DisplayRecoveryPlan plan = planner.plan(request);
        benchmark::DoNotOptimize(plan);
    }
    // N is the product, so 1,000 records on 3 displays count as 3,000. Complexity() without an
    // argument reports the best-fitting order; it does not enforce a linear one.
    state.SetComplexityN(state.range(0) * state.range(1));
}
BENCHMARK(BM_DisplayRecoveryPlan)->ArgsProduct({{10, 100, 1000}, {1, 2, 3}})->Complexity();

}  // namespace
}  // namespace quorvane
