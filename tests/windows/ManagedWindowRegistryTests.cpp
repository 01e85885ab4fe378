/*
 * Checks how a map of windows keyed by identifier is updated and what change report each update
 * hands back. The tests fill windowsByID directly, call an operation of the registry, and compare
 * the sets in the returned change. The tests of updates also read the map afterwards, so the
 * report and the stored state are checked against each other. The last test covers the read side,
 * where windows are filtered and sorted.
 */
#include "windows/ManagedWindowRegistry.h"

#include <gtest/gtest.h>

#include <vector>

#include "windows/WindowTestSupport.h"

namespace quorvane {
namespace {

using Ids = std::unordered_set<WindowIdentifier>;
using Bundles = std::unordered_set<std::string>;

// Writes to the map without going through replace, so a test's starting state does not depend on
// the code under test. emplace keeps the first descriptor when two share an identifier.
ManagedWindowRegistry registryOf(const std::vector<WindowDescriptor>& windows) {
    ManagedWindowRegistry registry;
    for (const auto& window : windows) registry.windowsByID.emplace(window.id, window);
    return registry;
}

TEST(ManagedWindowRegistryTest, ReplaceReportsExactlyWhatChanged) {
    const WindowDescriptor kept = makeWindow(1, 1, "org.a");
    const WindowDescriptor retitled = makeWindow(1, 2, "org.a", "Old");
    const WindowDescriptor minimizing = makeWindow(1, 3, "org.b");
    const WindowDescriptor closing = makeWindow(2, 4, "org.c");
    const WindowDescriptor outside = makeWindow(3, 5, "org.outside");
    ManagedWindowRegistry registry = registryOf({kept, retitled, minimizing, closing, outside});

    WindowDescriptor keptAgain = kept;
    keptAgain.accessibilityElement = {AccessibilityElement::window(100)};  // not part of equivalence
    WindowDescriptor retitledNow = retitled;
    retitledNow.title = "New";
    WindowDescriptor minimizedNow = minimizing;
    minimizedNow.isMinimized = true;
    minimizedNow.visibility = WindowVisibility::minimized;
    WindowDescriptor outsideMoved = outside;  // in the list but not in the scope: reported as added
    outsideMoved.bundleIdentifier = "org.outside.new";
    const WindowDescriptor fresh = makeWindow(2, 6, "org.d");
    WindowDescriptor duplicateEarlier = fresh;
    duplicateEarlier.title = "earlier";
    const WindowIdentifier ghost{9, 9};  // in scope, neither held nor listed

    // The first argument is the scope, the second the new list. An identifier in scope but absent
    // from the list counts as removed, even ghost, which the registry did not hold.
    const auto change =
        registry.replace({kept.id, retitled.id, minimizing.id, closing.id, ghost},
                         {keptAgain, retitledNow, minimizedNow, duplicateEarlier, fresh, outsideMoved});

    EXPECT_EQ(change.addedWindowIDs, (Ids{fresh.id, outside.id}));
    EXPECT_EQ(change.removedWindowIDs, (Ids{closing.id, ghost}));
    // kept is not in this set because only its accessibility element differs, yet the new element
    // is stored, as the check on rawValue below shows.
    EXPECT_EQ(change.changedWindowIDs, (Ids{retitled.id, minimizing.id}));
    // The retitled window changed but is not listed here. Only the minimized one changed its
    // eligibility.
    EXPECT_EQ(change.eligibilityChangedWindowIDs, (Ids{minimizing.id}));
    // A replaced descriptor contributes both its old and its new bundle, so outside yields two
    // entries.
    EXPECT_EQ(change.affectedBundleIdentifiers,
              (Bundles{"org.a", "org.b", "org.c", "org.d", "org.outside", "org.outside.new"}));
    // Five were held, closing went and fresh came: 5 - 1 + 1 = 5.
    EXPECT_EQ(registry.windowsByID.size(), 5u);
    EXPECT_FALSE(registry.windowsByID.contains(closing.id));
    EXPECT_EQ(registry.windowsByID.at(fresh.id).title, std::nullopt);  // the later duplicate won
    EXPECT_EQ(registry.windowsByID.at(kept.id).accessibilityElement.rawValue,
              AccessibilityElement::window(100));
    EXPECT_EQ(registry.windowsByID.at(outside.id).bundleIdentifier, "org.outside.new");
}

TEST(ManagedWindowRegistryTest, ReplaceWindowsTouchesOnlyThatProcess) {
    const WindowDescriptor a1 = makeWindow(1, 1, "org.a");
    const WindowDescriptor a2 = makeWindow(1, 2, "org.a");
    const WindowDescriptor b1 = makeWindow(2, 3, "org.b");
    ManagedWindowRegistry registry = registryOf({a1, a2, b1});

    // A descriptor of another process in the list is ignored.
    auto change = registry.replaceWindows(1, {a1, makeWindow(2, 7, "org.b")});
    // a2 belongs to process 1 and is missing from the list, so it goes. b1 is missing too, but
    // belongs to process 2.
    EXPECT_EQ(change.removedWindowIDs, (Ids{a2.id}));
    EXPECT_TRUE(change.addedWindowIDs.empty());
    EXPECT_EQ(change.affectedBundleIdentifiers, (Bundles{"org.a"}));
    // a1 and b1 remain, so window 7 of process 2 was not stored.
    EXPECT_EQ(registry.windowsByID.size(), 2u);

    // An empty list is a valid state of the process and drops its last window.
    change = registry.replaceWindows(1, {});
    EXPECT_EQ(change.removedWindowIDs, (Ids{a1.id}));
    EXPECT_EQ(registry.windowsByID.size(), 1u);
    EXPECT_TRUE(registry.windowsByID.contains(b1.id));
}

TEST(ManagedWindowRegistryTest, RemovalsReportWhatWasThere) {
    const WindowDescriptor a1 = makeWindow(1, 1, "org.a");
    const WindowDescriptor a2 = makeWindow(1, 2, "org.a2");
    ManagedWindowRegistry registry = registryOf({a1, a2, makeWindow(2, 3, "org.b")});

    // An unknown window or process yields the empty change and leaves the map as it was.
    EXPECT_EQ(registry.remove({7, 7}), ManagedWindowRegistry::emptyChange);
    EXPECT_EQ(registry.removeWindows(42), ManagedWindowRegistry::emptyChange);
    EXPECT_EQ(registry.windowsByID.size(), 3u);

    auto change = registry.remove(a1.id);
    EXPECT_EQ(change.removedWindowIDs, (Ids{a1.id}));
    EXPECT_EQ(change.affectedBundleIdentifiers, (Bundles{"org.a"}));
    EXPECT_TRUE(change.changedWindowIDs.empty());

    // Puts a1 back so that process 1 has two windows again, with different bundles, and both must
    // be reported.
    registry.windowsByID.emplace(a1.id, a1);
    change = registry.removeWindows(1);
    EXPECT_EQ(change.removedWindowIDs, (Ids{a1.id, a2.id}));
    EXPECT_EQ(change.affectedBundleIdentifiers, (Bundles{"org.a", "org.a2"}));
    EXPECT_EQ(registry.windowsByID.size(), 1u);
}

TEST(ManagedWindowRegistryTest, VisibleWindowsAreTheVisibleCandidatesInOrder) {
    WindowDescriptor b = makeWindow(1, 1, "org.a", "b");
    WindowDescriptor a = makeWindow(1, 2, "org.a", "a");
    // The title "0" sorts before "a" and "b", so a window that slipped through the filter would
    // come first in the result.
    WindowDescriptor minimized = makeWindow(1, 3, "org.a", "0");
    minimized.visibility = WindowVisibility::minimized;
    WindowDescriptor elsewhere = makeWindow(1, 4, "org.a", "0");
    elsewhere.visibility = WindowVisibility::otherSpace;
    const ManagedWindowRegistry registry = registryOf({b, a, minimized, elsewhere});

    std::vector<std::string> titles;
    for (const auto& window : registry.visibleWindows()) titles.push_back(*window.title);
    // The identifiers run b, a, so this order can only come from the titles.
    EXPECT_EQ(titles, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace quorvane
