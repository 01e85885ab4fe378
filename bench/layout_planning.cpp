/*
 * Times two parts of layout planning on made-up data, with no desktop behind it: building a plan,
 * and negotiating one against learned minimum sizes. The first part generates numbered windows and
 * displays and passes them to `LayoutPlan::make` for each preset on one to three displays. The
 * second feeds refused writes into a `LayoutSizeConstraints`, assembles a plan by hand and times
 * `negotiated` on it. Both derive ids from a window's number through the same helpers, so evidence
 * and placements for window n carry matching ids.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutResult.h"
#include "model/LayoutPlan.h"

namespace quorvane {
namespace {

constexpr double kDisplayWidth = 1920;
constexpr double kDisplayHeight = 1080;

// The low byte goes first: 300 becomes 44 and 1 (300 = 256 + 44). Numbers up to 65535 give
// distinct ids.
WindowRecordID recordID(int n) {
    WindowRecordID id;
    id.rawValue.bytes[0] = static_cast<std::uint8_t>(n);
    id.rawValue.bytes[1] = static_cast<std::uint8_t>(n >> 8);
    return id;
}

// Process id and element hash both rise with n, so no two windows share a process, even when
// `member` gives them the same bundle identifier.
WindowIdentifier windowID(int n) {
    return {2000 + n, static_cast<std::uint64_t>(0xB000 + n)};
}

LayoutMember member(int n, Rect frame) {
    LayoutMember result;
    result.recordID = recordID(n);
    WindowAutomationMetadata& window = result.window;
    window.id = windowID(n);
    window.bundleIdentifier = "com.example.app" + std::to_string(n % 5);
    window.hasPersistentBundleIdentifier = true;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.frame = frame;
    window.visibility = WindowVisibility::visibleCandidate;
    window.fullScreen = WindowBooleanState::known(false);
    window.movable = WindowBooleanState::known(true);
    window.resizable = WindowBooleanState::known(true);
    result.freeformFrame = frame;
    // Every third window has a focus time, equal to its number, and the others have none, so the
    // input mixes both cases.
    result.lastFocusedAt = n % 3 == 0 ? std::optional<Timestamp>(n) : std::nullopt;
    return result;
}

// Displays side by side, each with a 25-point panel at the top.
std::vector<LayoutDisplay> displays(int count) {
    std::vector<LayoutDisplay> result;
    for (int d = 0; d < count; ++d) {
        // The second display starts at x = 1920. Its usable part runs from y = 25 to 1080, which
        // is 1055 points high.
        const Rect frame(d * kDisplayWidth, 0, kDisplayWidth, kDisplayHeight);
        result.push_back({static_cast<std::uint32_t>(d + 1), frame,
                          Rect(frame.origin.x, 25, kDisplayWidth, kDisplayHeight - 25), std::nullopt});
    }
    return result;
}

// Windows spread round-robin over the displays.
std::vector<LayoutMember> members(int count, int displayCount) {
    std::vector<LayoutMember> result;
    for (int n = 0; n < count; ++n) {
        // Window n = 8 on three displays gets x = 2 × 1920 + 40 + 20 = 3900. The offset within a
        // display is at most 160, so an 800-point window stays inside its own display.
        const double x = (n % displayCount) * kDisplayWidth + 40 + (n % 7) * 20;
        result.push_back(member(n + 1, Rect(x, 60 + (n % 5) * 15, 800, 600)));
    }
    return result;
}

const char* presetName(LayoutPreset preset) {
    // There is no `default`, so a compiler that checks enum switches can point out a preset added
    // later. The empty string after it covers values outside the list.
    switch (preset) {
        case LayoutPreset::freeform:
            return "freeform";
        case LayoutPreset::split:
            return "split";
        case LayoutPreset::masterAndStack:
            return "masterAndStack";
        case LayoutPreset::grid:
            return "grid";
        case LayoutPreset::focus:
            return "focus";
    }
    return "";
}

// LayoutPlan::make for N windows on a fixed number of displays, with one preset.
void planConstruction(benchmark::State& state, LayoutPreset preset, int displayCount) {
    const int windowCount = static_cast<int>(state.range(0));
    ProjectLayoutConfiguration configuration =
        ProjectLayoutConfiguration::defaultConfiguration(ProjectID{"bench"});
    configuration.preset = preset;
    const std::vector<LayoutMember> input = members(windowCount, displayCount);
    const std::vector<LayoutDisplay> screens = displays(displayCount);
    // Display 1 starts with record 1 as its primary, which is the first window that `members`
    // places there. Further displays have no entry.
    const std::unordered_map<std::uint32_t, WindowRecordID> primaries{{1, recordID(1)}};
    // The windows' process ids start at 2001, so 1 matches none of them.
    const WindowEligibilityPolicy eligibility{1};
    for (auto _ : state) {
        LayoutPlan plan = LayoutPlan::make(input, configuration, screens, primaries, {},
                                           LayoutApplicationIntent::projectSwitch, std::nullopt, eligibility);
        benchmark::DoNotOptimize(plan);
    }
    state.SetComplexityN(windowCount);
}

// Five presets on three display counts make 15 families with names such as
// "planConstruction/grid/displays:2", each with its own complexity fit.
bool registerPlanConstruction() {
    for (LayoutPreset preset : {LayoutPreset::freeform, LayoutPreset::split, LayoutPreset::masterAndStack,
                                LayoutPreset::grid, LayoutPreset::focus}) {
        for (int displayCount = 1; displayCount <= 3; ++displayCount) {
            const std::string name = std::string("planConstruction/") + presetName(preset) +
                                     "/displays:" + std::to_string(displayCount);
            benchmark::RegisterBenchmark(name.c_str(), planConstruction, preset, displayCount)
                ->Arg(1)
                ->Arg(4)
                ->Arg(12)
                ->Arg(40)
                ->Complexity();
        }
    }
    return true;
}
// Initialising this constant runs the registration before `main`, as the `BENCHMARK` macro does
// for the other family.
const bool planConstructionRegistered = registerPlanConstruction();

// Teaches a learned minimum through a refused write, as an apply run would.
void teachMinimum(LayoutSizeConstraints& constraints, int n, Size minimum) {
    const Rect requested(0, 0, 1, 1);
    const Rect settled(0, 0, minimum.width, minimum.height);
    WindowControlResult control;
    control.windowID = windowID(n);
    control.frameWriteEvidence = WindowFrameWriteEvidence{true, true, settled, true};
    const ProjectLayoutWindowResult result{recordID(n), ProjectLayoutWindowResult::Outcome::failed(), control,
                                           requested, settled};
    DisplayLayoutPlan plan;
    plan.usableFrame = Rect(0, 0, 4000, 4000);
    plan.effectivePreset = LayoutPreset::split;
    plan.placements = {{recordID(n), windowID(n), requested, LayoutPlacement::Kind::tile}};
    constraints.recordEvidence({result}, {plan});
}

// N windows on one display whose learned minimums (600 × 600 on 1000 × 700) leave room for one window
// only: the search tries every subset holding the primary window up to 12 windows (2ⁿ⁻¹ attempts) and
// drops windows one by one above.
void negotiationWithoutRoom(benchmark::State& state) {
    const int windowCount = static_cast<int>(state.range(0));
    LayoutSizeConstraints constraints;
    // Two windows do not fit either way: side by side or stacked they need 600 + 10 + 600 = 1210
    // points, against 1000 across and 700 down.
    const Rect usable(0, 0, 1000, 700);
    DisplayLayoutPlan entry;
    entry.display = {1, usable, usable, std::nullopt};
    entry.usableFrame = usable;
    entry.effectivePreset = LayoutPreset::split;
    entry.primaryRecordID = recordID(1);
    entry.preferredRatio = 0.6;
    entry.innerGap = 10;
    for (int n = 1; n <= windowCount; ++n) {
        teachMinimum(constraints, n, Size{600, 600});
        entry.placements.push_back({recordID(n), windowID(n), usable, LayoutPlacement::Kind::tile});
    }
    entry.candidatePlacements = entry.placements;
    const LayoutPlan plan{ProjectID{"bench"}, LayoutPreset::split, {entry}, {}, std::nullopt};
    for (auto _ : state) {
        LayoutPlan negotiated = plan.negotiated(constraints);
        benchmark::DoNotOptimize(negotiated);
    }
    state.SetComplexityN(windowCount);
}
// Sizes 2, 4, 6, 8, 10 and 12 are fitted to 2ⁿ⁻¹, which is 2048 attempts for 12 windows.
BENCHMARK(negotiationWithoutRoom)->DenseRange(2, 12, 2)->Complexity([](benchmark::IterationCount n) {
    return std::pow(2.0, static_cast<double>(n - 1));
});
// 13 is the first size above the subset search. A separate registration keeps these sizes out of
// the exponential fit and lets the library choose the curve.
BENCHMARK(negotiationWithoutRoom)->Arg(13)->Arg(20)->Arg(40)->Complexity();

}  // namespace
}  // namespace quorvane
