// The display identity resolver over growing candidate and catalog lists (it must stay linear), and the
// topology snapshot of 1, 4 and 16 displays.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "display/DisplayIdentityResolver.h"
#include "display/DisplayTopology.h"

namespace quorvane {
namespace {

// Pads n to the 12 digits of the last group, so 5 ends in 000000000005. The text is always 36
// characters plus the terminator, as a 32-bit number has at most ten digits.
Uuid numbered(std::uint32_t n) {
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012u", n);
    return *Uuid::parse(text);
}

// Half the candidates are in the catalog; the catalog holds other displays besides.
void BM_ResolveDisplayIdentities(benchmark::State& state) {
    const auto candidateCount = static_cast<std::uint32_t>(state.range(0));
    const auto catalogCount = static_cast<std::uint32_t>(state.range(1));
    std::vector<DisplayIdentityCandidate> candidates;
    for (std::uint32_t i = 0; i < candidateCount; ++i) {
        // Even candidates reuse a catalog number if the catalog reaches that far: with 64
        // candidates and 10 entries, 0, 2, 4, 6 and 8 are found. Odd ones start above 1,000,000,
        // beyond every catalog entry.
        candidates.push_back({i + 1, {numbered(i % 2 == 0 ? i : 1'000'000 + i), false, 1, 2, i}});
    }
    std::vector<KnownDisplayIdentity> catalog;
    for (std::uint32_t i = 0; i < catalogCount; ++i) {
        catalog.push_back({DisplayIdentityID{numbered(2'000'000 + i)}, {numbered(i), false, 1, 2, i}});
    }
    for (auto _ : state) benchmark::DoNotOptimize(resolveDisplayIdentities(candidates, catalog, {}));
    // N is the sum of both lists, at most 64 + 1,000, and the fit is against a straight line.
    state.SetComplexityN(static_cast<std::int64_t>(candidateCount + catalogCount));
}
BENCHMARK(BM_ResolveDisplayIdentities)
    ->ArgsProduct({{1, 4, 16, 64}, {0, 10, 100, 1000}})
    ->Complexity(benchmark::oN);

void BM_TopologySnapshot(benchmark::State& state) {
    const auto count = static_cast<std::uint32_t>(state.range(0));
    DisplayTopologyReading reading;
    std::vector<KnownDisplayIdentity> catalog;
    for (std::uint32_t i = 0; i < count; ++i) {
        DisplayProbe probe;
        probe.runtimeID = 100 + i;
        probe.name = "Display";
        probe.evidence.uuid = numbered(i);
        probe.appKitFrame = Rect(1920.0 * i, 0, 1920, 1080);
        probe.appKitVisibleFrame = Rect(1920.0 * i, 0, 1920, 1050);
        probe.scale = 1;
        reading.displays.push_back(probe);
        // Takes the probe's own evidence, so each display has a matching catalog entry.
        catalog.push_back({DisplayIdentityID{numbered(5000 + i)}, probe.evidence});
    }
    // Must equal the first probe's runtime id, 100 + 0.
    reading.primaryDisplayID = 100;
    for (auto _ : state) benchmark::DoNotOptimize(DisplayTopologySnapshot::build(reading, catalog, {}, 1));
}
BENCHMARK(BM_TopologySnapshot)->Arg(1)->Arg(4)->Arg(16);

}  // namespace
}  // namespace quorvane
