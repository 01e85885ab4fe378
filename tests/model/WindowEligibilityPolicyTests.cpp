/*
 * Tests the policy that decides whether a window may be controlled and, separately, whether it is
 * tiled, floated or left out of the layout. Each case alters an eligible window, then asks the
 * policy both questions about the same result. Where control is refused, the layout decision
 * carries the same exclusion; a controllable window can still be kept out of the layout. The last
 * test ties each exclusion kind to its message.
 */
#include "model/WindowEligibilityPolicy.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using Exclusion = WindowEligibilityExclusion;
using Decision = WindowLayoutDecision;
using State = WindowBooleanState;

// Must differ from process 1234 in eligibleWindow, or every case would be excluded as the
// application's own window.
constexpr std::int32_t kOwnProcess = 500;

// A window that may be controlled and tiled.
WindowAutomationMetadata eligibleWindow() {
    WindowAutomationMetadata window;
    window.id = {1234, 99};
    window.bundleIdentifier = "org.example.editor";
    window.hasPersistentBundleIdentifier = true;
    window.role = "AXWindow";
    window.subrole = "AXStandardWindow";
    window.frame = Rect(0, 0, 800, 600);
    // Set by hand, not derived from the frame, so a case that changes one leaves the other as it
    // was. The infinite frame case relies on this: visibility still says candidate, and the policy
    // must reject the frame itself.
    window.visibility = WindowVisibility::visibleCandidate;
    window.fullScreen = State::known(false);
    window.movable = State::known(true);
    window.resizable = State::known(true);
    return window;
}

// An empty control value means the window may be controlled. The override comes last and has a
// default, so rows that don't need one can leave it out.
struct Case {
    std::string name;
    std::function<void(WindowAutomationMetadata&)> change;
    std::optional<Exclusion> control;
    Decision layout;
    WindowLayoutOverride layoutOverride = WindowLayoutOverride::automatic;
};

TEST(WindowEligibilityPolicyTest, DecidesControlAndLayoutInOrder) {
    using W = WindowAutomationMetadata;
    // Serves exclusions that carry no state. Those for full screen, moving and resizing are built
    // by their own functions, because the state that caused them is part of the comparison.
    const auto excluded = [](Exclusion::Kind kind) { return Decision::excluded(Exclusion{kind}); };
    // Rows with more than one obstacle fix the order of the checks: own process, standard window,
    // full screen, frame, visibility, then for layout alone minimised, movable and resizable.
    // After that an override wins over the floating list, which wins over automatic tiling.
    const Case cases[] = {
        {"eligible", [](W&) {}, std::nullopt, Decision::tiled(Decision::Reason::automatic)},
        {"own process whatever else",
         [](W& w) {
             w.id.processIdentifier = kOwnProcess;
             w.role.reset();
             w.frame.reset();
         },
         Exclusion{Exclusion::Kind::ownApplication}, excluded(Exclusion::Kind::ownApplication)},
        {"no role", [](W& w) { w.role.reset(); }, Exclusion{Exclusion::Kind::nonstandardWindow},
         excluded(Exclusion::Kind::nonstandardWindow)},
        {"dialog", [](W& w) { w.subrole = "AXDialog"; }, Exclusion{Exclusion::Kind::nonstandardWindow},
         excluded(Exclusion::Kind::nonstandardWindow)},
        {"save panel", [](W& w) { w.accessibilityIdentifier = "save-panel"; },
         Exclusion{Exclusion::Kind::nonstandardWindow}, excluded(Exclusion::Kind::nonstandardWindow)},
        {"panel name in another case", [](W& w) { w.accessibilityIdentifier = "Save-Panel"; }, std::nullopt,
         Decision::tiled(Decision::Reason::automatic)},
        {"full screen unsupported", [](W& w) { w.fullScreen = State::unsupported(); },
         Exclusion::unverifiedFullScreen(State::unsupported()),
         Decision::excluded(Exclusion::unverifiedFullScreen(State::unsupported()))},
        {"full screen before frame",
         [](W& w) {
             // Both obstacles are present and full screen is reported. The floating override on
             // this row does not rescue the window, since overrides apply after the exclusions.
             w.fullScreen = State::known(true);
             w.frame.reset();
         },
         Exclusion{Exclusion::Kind::nativeFullScreen}, excluded(Exclusion::Kind::nativeFullScreen),
         WindowLayoutOverride::floating},
        {"minimised without frame",
         [](W& w) {
             // The missing frame is what gets reported here, and it blocks control as well. With a
             // frame, as in a later row, a minimised window stays controllable.
             w.isMinimized = true;
             w.frame.reset();
             w.visibility = WindowVisibility::minimized;
         },
         Exclusion{Exclusion::Kind::missingFrame}, excluded(Exclusion::Kind::missingFrame)},
        {"infinite frame", [](W& w) { w.frame = Rect::infinite(); }, Exclusion{Exclusion::Kind::invalidFrame},
         excluded(Exclusion::Kind::invalidFrame)},
        {"other space", [](W& w) { w.visibility = WindowVisibility::otherSpace; },
         Exclusion{Exclusion::Kind::unsupportedVisibility}, excluded(Exclusion::Kind::unsupportedVisibility)},
        {"zero sized visibility", [](W& w) { w.visibility = WindowVisibility::zeroSized; },
         Exclusion{Exclusion::Kind::unsupportedVisibility}, excluded(Exclusion::Kind::unsupportedVisibility)},
        // From here on the window may be controlled but not laid out.
        {"minimised with frame",
         [](W& w) {
             w.isMinimized = true;
             w.visibility = WindowVisibility::minimized;
             // A second obstacle, there to show that being minimised is reported before an
             // unverified ability to move.
             w.movable = State::unknown();
         },
         std::nullopt, excluded(Exclusion::Kind::minimized)},
        {"not movable", [](W& w) { w.movable = State::known(false); }, std::nullopt,
         Decision::excluded(Exclusion::cannotMove(State::known(false)))},
        {"movable query timed out",
         [](W& w) {
             // Moving is checked before resizing, and the failure code travels inside the
             // exclusion, so a different code would not compare equal.
             w.movable = State::failed(-25204);
             w.resizable = State::unknown();
         },
         std::nullopt, Decision::excluded(Exclusion::cannotMove(State::failed(-25204)))},
        {"resizable unknown", [](W& w) { w.resizable = State::unknown(); }, std::nullopt,
         Decision::excluded(Exclusion::cannotResize(State::unknown()))},
        {"floating override", [](W&) {}, std::nullopt, Decision::floating(Decision::Reason::windowOverride),
         WindowLayoutOverride::floating},
        {"tiled override beats the floating list", [](W& w) { w.bundleIdentifier = "org.example.calc"; },
         std::nullopt, Decision::tiled(Decision::Reason::windowOverride), WindowLayoutOverride::tiled},
        {"floating application", [](W& w) { w.bundleIdentifier = "org.example.calc"; }, std::nullopt,
         Decision::floating(Decision::Reason::applicationDefault)},
        {"floating application without persistent identifier",
         [](W& w) {
             w.bundleIdentifier = "org.example.calc";
             // The identifier is on the floating list, but the list applies to persistent
             // identifiers, so the window falls through to automatic tiling.
             w.hasPersistentBundleIdentifier = false;
         },
         std::nullopt, Decision::tiled(Decision::Reason::automatic)},
    };
    const WindowEligibilityPolicy policy{kOwnProcess};
    const std::vector<std::string> floating{"org.example.calc"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for every row so that one case's changes cannot leak into the next.
        WindowAutomationMetadata window = eligibleWindow();
        c.change(window);
        EXPECT_EQ(policy.controlExclusion(window), c.control);
        EXPECT_EQ(policy.layoutDecision(window, c.layoutOverride, floating), c.layout);
    }
}

TEST(WindowEligibilityPolicyTest, ExclusionMessagesDoNotDependOnThePayload) {
    using Kind = Exclusion::Kind;
    // The first three exclusions carry different states, yet the text follows from the kind. The
    // apostrophes are U+2019, so a straight one in a message would fail the comparison.
    const std::pair<Exclusion, std::string> cases[] = {
        {Exclusion::unverifiedFullScreen(State::failed(-25200)), "Full-screen state could not be verified."},
        {Exclusion::cannotMove(State::known(false)), "The window\u2019s position is not verified writable."},
        {Exclusion::cannotResize(State::unsupported()), "The window\u2019s size is not verified writable."},
        {Exclusion{Kind::ownApplication}, "Quorvane\u2019s own windows are excluded."},
        {Exclusion{Kind::nonstandardWindow}, "Only standard application windows can be controlled."},
        {Exclusion{Kind::missingFrame}, "The window frame is unavailable."},
        {Exclusion{Kind::invalidFrame}, "The window frame must be finite and have positive size."},
        {Exclusion{Kind::unsupportedVisibility}, "The window is not a supported control target."},
        {Exclusion{Kind::nativeFullScreen}, "Native full-screen windows are excluded."},
        {Exclusion{Kind::minimized}, "Minimized windows do not occupy layout slots."},
    };
    for (const auto& [exclusion, text] : cases) EXPECT_EQ(message(exclusion), text);
}

}  // namespace
}  // namespace quorvane
