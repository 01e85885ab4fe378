/*
 * Covers how a window is classified, described, compared and ordered. Classification turns role,
 * minimised state and frame into one visibility value. The comparison tests separate full
 * equivalence from the looser layout equivalence taken from a window's automation metadata. The
 * ordering tests identify windows by element hash, and the last test covers the identifier and
 * name given to a running application.
 */
#include "model/WindowDescriptor.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "support/NonFiniteNumbers.h"
#include "windows/WindowTestSupport.h"

namespace quorvane {
namespace {

TEST(WindowVisibilityTest, ClassifiesFirstMatchWins) {
    // Some rows meet several conditions, which fixes the order of the checks: the first is
    // non-standard and minimised with a good frame, and non-standard wins. In the overflow row
    // both numbers are finite, but 1.7e308 + 1.7e308 exceeds the largest double, so the far edge
    // is infinite. A negative size counts as zero-sized, not invalid.
    const struct {
        const char* name;
        bool standard;
        bool minimized;
        std::optional<Rect> frame;
        WindowVisibility expected;
    } cases[] = {
        {"non-standard even when minimised", false, true, Rect(0, 0, 10, 10), WindowVisibility::nonstandard},
        {"minimised needs no frame", true, true, std::nullopt, WindowVisibility::minimized},
        {"no frame", true, false, std::nullopt, WindowVisibility::missingFrame},
        {"null rectangle", true, false, Rect::null(), WindowVisibility::invalidFrame},
        {"infinite rectangle", true, false, Rect::infinite(), WindowVisibility::invalidFrame},
        {"NaN", true, false, Rect(kNaN, 0, 10, 10), WindowVisibility::invalidFrame},
        {"infinite size", true, false, Rect(0, 0, kInfinity, 10), WindowVisibility::invalidFrame},
        {"far edge overflows", true, false, Rect(1.7e308, 0, 1.7e308, 10), WindowVisibility::invalidFrame},
        {"zero width", true, false, Rect(0, 0, 0, 10), WindowVisibility::zeroSized},
        {"negative height", true, false, Rect(0, 0, 10, -5), WindowVisibility::zeroSized},
        {"positive size", true, false, Rect(-50, -50, 10, 10), WindowVisibility::visibleCandidate},
    };
    for (const auto& c : cases) EXPECT_EQ(classify(c.standard, c.minimized, c.frame), c.expected) << c.name;
}

TEST(WindowDescriptorTest, StandardWindowTestLooksAtPanelsExactly) {
    // Panel identifiers match by exact case, so "Save-Panel" still passes as a standard window. A
    // missing role or subrole fails.
    EXPECT_TRUE(isStandardApplicationWindow("AXWindow", "AXStandardWindow", std::nullopt));
    EXPECT_FALSE(isStandardApplicationWindow("AXWindow", "AXStandardWindow", "save-panel"));
    EXPECT_FALSE(isStandardApplicationWindow("AXWindow", "AXStandardWindow", "open-panel"));
    EXPECT_TRUE(isStandardApplicationWindow("AXWindow", "AXStandardWindow", "Save-Panel"));
    EXPECT_FALSE(isStandardApplicationWindow("AXWindow", std::nullopt, std::nullopt));
    EXPECT_FALSE(isStandardApplicationWindow(std::nullopt, "AXStandardWindow", std::nullopt));
}

TEST(WindowDescriptorTest, DerivedTexts) {
    WindowDescriptor window = makeWindow(10, 1, "org.example.editor", "Plan");
    // Values are rounded to the nearest whole number: 30.6 becomes 31 and -12.4 becomes -12.
    window.frame = Rect(-12.4, 30.6, 800.4, 600);
    EXPECT_EQ(window.frameDescription(), "-12, 31 · 800 × 600");
    // A negative size is shown by its magnitude, and the origin is not moved to compensate.
    window.frame = Rect(10, 10, -200, -100);
    EXPECT_EQ(window.frameDescription(), "10, 10 · 200 × 100");
    window.frame.reset();
    EXPECT_EQ(window.frameDescription(), "Unavailable");

    EXPECT_EQ(window.windowType(), "normal window");
    // With the role gone the answer stays the same, so the subrole is what decides the type.
    window.role.reset();
    EXPECT_EQ(window.windowType(), "normal window");
    window.subrole = "AXDialog";
    EXPECT_EQ(window.windowType(), "dialog");
    window.subrole = "AXFloatingWindow";
    EXPECT_EQ(window.windowType(), "utility");
    window.subrole.reset();
    EXPECT_EQ(window.windowType(), "");

    EXPECT_EQ(window.displayTitle(), "Plan");
    // The next three titles are all replaced by the fallback "Editor": a blank one, one that looks
    // like a path, and one equal to the document apart from case.
    window.title = "   ";
    EXPECT_EQ(window.displayTitle(), "Editor");
    window.title = "~/notes";
    EXPECT_EQ(window.displayTitle(), "Editor");
    window.title = "Budget";
    window.document = "budget";
    EXPECT_EQ(window.displayTitle(), "Editor");
}

TEST(WindowDescriptorTest, FocusedWindowIsTheOnlyFocusedVisibleOne) {
    WindowDescriptor a = makeWindow(1, 1);
    WindowDescriptor b = makeWindow(1, 2);
    EXPECT_EQ(focusedWindowIdentifier({a, b}), std::nullopt);
    a.isFocused = true;
    EXPECT_EQ(focusedWindowIdentifier({a, b}), a.id);
    // Two focused windows give no answer rather than the first one. Minimising b below takes it
    // out of the running, which leaves a as the single match again.
    b.isFocused = true;
    EXPECT_EQ(focusedWindowIdentifier({a, b}), std::nullopt);
    b.isMinimized = true;
    EXPECT_EQ(focusedWindowIdentifier({a, b}), a.id);
}

TEST(WindowDescriptorTest, EquivalenceAndLayoutEquivalence) {
    using Change = std::function<void(WindowDescriptor&)>;
    // Moving, renaming or focusing a window breaks equivalence but not layout equivalence. Changes
    // that affect whether it can be laid out, such as a zero-width frame or a lost ability to
    // move, break both. No row is layout-inequivalent yet equivalent.
    const struct {
        const char* name;
        Change change;
        bool equivalent;
        bool layoutEquivalent;
    } cases[] = {
        {"element and generation ignored",
         [](WindowDescriptor& w) {
             w.accessibilityElement = {AccessibilityElement::window(999)};
             w.observationTopologyGeneration = 4;
         },
         true, true},
        {"moved", [](WindowDescriptor& w) { w.frame = Rect(5, 5, 800, 600); }, false, true},
        {"new title", [](WindowDescriptor& w) { w.title = "Other"; }, false, true},
        {"new identifier", [](WindowDescriptor& w) { w.accessibilityIdentifier = "x"; }, false, true},
        {"focus", [](WindowDescriptor& w) { w.isFocused = true; }, false, true},
        {"window-server identity",
         [](WindowDescriptor& w) {
             w.windowServerIdentity = WindowServerIdentity{1, 2, 3};
         },
         false, true},
        {"frame turned invalid", [](WindowDescriptor& w) { w.frame = Rect(0, 0, 0, 10); }, false, false},
        {"minimised", [](WindowDescriptor& w) { w.isMinimized = true; }, false, false},
        {"not movable", [](WindowDescriptor& w) { w.movable = WindowBooleanState::known(false); }, false,
         false},
        {"full screen unknown", [](WindowDescriptor& w) { w.fullScreen = WindowBooleanState::unknown(); },
         false, false},
        {"subrole", [](WindowDescriptor& w) { w.subrole = "AXDialog"; }, false, false},
    };
    const WindowDescriptor before = makeWindow(10, 1, "org.example.editor", "Plan");
    for (const auto& c : cases) {
        WindowDescriptor after = before;
        c.change(after);
        EXPECT_EQ(before.isEquivalent(after), c.equivalent) << c.name;
        EXPECT_EQ(before.automationMetadata().isLayoutEquivalent(after.automationMetadata()),
                  c.layoutEquivalent)
            << c.name;
    }
}

TEST(WindowDescriptorTest, BooleanStatesCompareCaseAndPayload) {
    EXPECT_NE(WindowBooleanState::known(false), WindowBooleanState::unknown());
    EXPECT_EQ(WindowBooleanState::failed(-25204), WindowBooleanState::failed(-25204));
    // The error code is part of the state, so going from one failure to another counts as a
    // change.
    EXPECT_NE(WindowBooleanState::failed(-25204), WindowBooleanState::failed(-25200));
}

// Reduces a sorted list to its hashes, which then serve as labels; each window in a test therefore
// needs a distinct hash.
std::vector<std::uint64_t> hashesOf(const std::vector<WindowDescriptor>& windows) {
    std::vector<std::uint64_t> hashes;
    for (const WindowDescriptor& window : windows) hashes.push_back(window.id.accessibilityElementHash);
    return hashes;
}

TEST(WindowDescriptorOrderTest, SortsByNameThenTitleKeyThenElementHash) {
    const auto window = [](std::uint64_t hash, std::string name, std::optional<std::string> title) {
        WindowDescriptor w = makeWindow(1, hash, "b", std::move(title));
        w.applicationName = std::move(name);
        return w;
    };
    // Letter case must not count: in byte order "Untitled" would come before "beta", as U is 85
    // and b is 98, but beta is expected first.
    std::vector<WindowDescriptor> windows = {
        window(1, "zeta", "A"),
        window(9, "Alpha", std::nullopt),  // key "Untitled"
        window(3, "Alpha", "beta"),
        window(8, "Alpha", ""),  // key "Untitled", smaller hash than 9
        window(5, "Alpha", "ALPHA"),
        window(6, "Alpha", "/private/path"),  // key "Window title hidden for privacy"
    };
    sortWindowDescriptors(windows);
    // ALPHA < beta < Untitled (by hash: 8, 9) < Window title hidden for privacy, then the next name.
    EXPECT_EQ(hashesOf(windows), (std::vector<std::uint64_t>{5, 3, 8, 9, 6, 1}));
}

TEST(WindowDescriptorOrderTest, NamesDifferingOnlyInCaseKeepInputOrder) {
    WindowDescriptor upper = makeWindow(1, 2, "a", "B");
    upper.applicationName = "Mail";
    WindowDescriptor lower = makeWindow(1, 1, "a", "A");
    lower.applicationName = "mail";
    // Title A and hash 1 would both put lower first, yet neither window precedes the other, so the
    // input order has to survive both sorts below.
    EXPECT_FALSE(windowDescriptorPrecedes(upper, lower));
    EXPECT_FALSE(windowDescriptorPrecedes(lower, upper));
    std::vector<WindowDescriptor> windows = {upper, lower};
    sortWindowDescriptors(windows);
    EXPECT_EQ(hashesOf(windows), (std::vector<std::uint64_t>{2, 1}));
    windows = {lower, upper};
    sortWindowDescriptors(windows);
    EXPECT_EQ(hashesOf(windows), (std::vector<std::uint64_t>{1, 2}));
}

TEST(WindowDescriptorOrderTest, NameAndTitleSortKeepsScanOrderForEqualKeys) {
    std::vector<WindowDescriptor> windows = {makeWindow(1, 7), makeWindow(1, 3), makeWindow(1, 5, "x", "a")};
    // Windows 7 and 3 tie on name and title. This sort leaves them as scanned, 7 then 3, while the
    // full sort below breaks the tie by hash, 3 then 7.
    sortWindowDescriptorsByNameAndTitle(windows);
    EXPECT_EQ(hashesOf(windows), (std::vector<std::uint64_t>{5, 7, 3}));
    sortWindowDescriptors(windows);
    EXPECT_EQ(hashesOf(windows), (std::vector<std::uint64_t>{5, 3, 7}));
}

TEST(RunningApplicationInfoTest, FallsBackToTheProcessForABlankIdentifier) {
    // Without a name, the substitute identifier is used as the name too. The false flag marks an
    // identifier made up from the process number.
    EXPECT_EQ(RunningApplicationInfo::make(42, std::nullopt, std::nullopt),
              (RunningApplicationInfo{42, "unknown.42", false, "unknown.42"}));
    EXPECT_EQ(RunningApplicationInfo::make(42, "  \n", "Tool"),
              (RunningApplicationInfo{42, "unknown.42", false, "Tool"}));
    // Trimming decides whether the identifier is blank, but the stored value keeps its spaces.
    EXPECT_EQ(RunningApplicationInfo::make(42, " org.example ", "Tool"),
              (RunningApplicationInfo{42, " org.example ", true, "Tool"}));
}

}  // namespace
}  // namespace quorvane
