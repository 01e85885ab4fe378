/*
 * Times two pieces of onboarding work. The first puts a controller on a progress store backed by a
 * preferences file in a new temporary folder, then completes the welcome step once per pass. The
 * second filters generated window descriptors down to those that can be offered for adoption,
 * using a predicate that marks some as taken.
 */
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/OnboardingController.h"
#include "app/OnboardingProgressStore.h"
#include "async/VirtualClock.h"
#include "platform/linux/SystemUserDefaults.h"
#include "ui/models/OnboardingAdoptionCandidates.h"

// Setup's work on the main thread, against a 16 ms frame: one completed step written to the real
// preferences file (atomic, durable replace), and the applications step's filter over many windows.
namespace quorvane {
namespace {

void completeStepOnThePreferencesFile(benchmark::State& state) {
    // `mkdtemp` overwrites the X's in place, so the pattern must be a writable string, and the
    // folder's path may be read from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::filesystem::path folder = pattern;
    SystemUserDefaults defaults(folder / "defaults.json", folder);
    UserDefaultsOnboardingProgressStore store(defaults);
    VirtualClock clock;
    OnboardingController controller(store, clock);
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the progress back outside the timing, so that each pass completes the step anew and
        // not one that is already done.
        controller.restart();
        state.ResumeTiming();
        controller.completeStep(OnboardingStep::welcome);
    }
    // With an error code `remove_all` does not throw, so a failed clean-up cannot end the
    // benchmark run.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(completeStepOnThePreferencesFile)->Unit(benchmark::kMillisecond);

WindowDescriptor window(std::uint64_t index) {
    WindowDescriptor window;
    // Process id and bundle identifier follow the same remainder, so windows of one application
    // agree: index 45 gives process 105 and app5.
    window.id = {static_cast<std::int32_t>(100 + index % 40), index + 1};
    window.processIdentifier = window.id.processIdentifier;
    window.bundleIdentifier = "com.example.app" + std::to_string(index % 40);
    window.hasPersistentBundleIdentifier = true;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.frame = Rect(static_cast<double>(index % 50) * 10, 40, 800, 600);
    window.fullScreen = WindowBooleanState::known(index % 17 == 0);
    window.visibility = index % 5 == 0 ? WindowVisibility::minimized : WindowVisibility::visibleCandidate;
    return window;
}

void adoptionCandidateFilter(benchmark::State& state) {
    std::vector<WindowDescriptor> windows;
    for (std::uint64_t index = 0; index < static_cast<std::uint64_t>(state.range(0)); ++index)
        windows.push_back(window(index));
    // Every third window belongs to a project already.
    const auto isAssigned = [](const WindowIdentifier& id) { return id.accessibilityElementHash % 3 == 0; };
    // Hashes run from 1 to 2000 here, so the predicate marks 666 windows as assigned.
    for (auto _ : state) benchmark::DoNotOptimize(onboardingAdoptionCandidates(windows, isAssigned, 1));
}
BENCHMARK(adoptionCandidateFilter)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvane
