/*
 * Extends the store fixture with a fixed two-display setup. The members build the ids, the
 * topology snapshot and its key first; the constructor then registers both ids in the store's
 * catalog and hands over the snapshot for capturing. Derived tests start from that state and use
 * the helpers to read layouts and placements back out of the store.
 */
#pragma once

#include "StoreFixture.h"

namespace quorvane::testing {

// The argument must complete the UUID with twelve hex digits, since the parse result is
// dereferenced unchecked. Ids made here share their first eight digits, so a text that shows just
// those cannot tell two displays apart.
inline DisplayIdentityID displayID(const char* last12) {
    return DisplayIdentityID{*Uuid::parse(std::string("00000000-0000-4000-8000-") + last12)};
}

inline TopologyDisplay topologyDisplay(std::uint32_t number, const char* name,
                                       DisplayIdentityResolution identity, Rect frame, Rect visible) {
    TopologyDisplay display;
    display.probe.runtimeID = number;
    display.probe.name = name;
    display.identity = identity;
    display.frame = frame;
    display.visibleFrame = visible;
    return display;
}

// Two identified displays side by side: "Built-in" (number 1, usable area below a 25-point bar) and
// "Studio" (number 2) to its right; the catalog knows both and the store captures under them.
class DisplayFixture : public StoreFixture {
protected:
    DisplayFixture() {
        DisplayWorkspaceState state;
        state.knownIdentities = {
            {left, {*Uuid::parse("10000000-0000-4000-8000-000000000001"), true, 1, 1, 1}},
            {right, {*Uuid::parse("10000000-0000-4000-8000-000000000002"), false, 2, 2, 2}}};
        // The base class has already created the store, and left, right and snapshot are
        // initialised before this body runs.
        EXPECT_EQ(store->setDisplayState(state), std::nullopt);
        store->setDisplayCaptureTopology(snapshot);
    }

    // Static because it runs as the initialiser of a member. It makes its ids afresh with
    // displayID(), so it does not depend on left and right.
    static DisplayTopologySnapshot makeSnapshot() {
        DisplayTopologySnapshot made;
        made.generation = 1;
        made.signature.displays = {
            topologyDisplay(1, "Built-in", DisplayIdentityResolution::resolved(displayID("00000000000A")),
                            Rect(0, 0, 1440, 900), Rect(0, 25, 1440, 875)),
            topologyDisplay(2, "Studio", DisplayIdentityResolution::resolved(displayID("00000000000B")),
                            Rect(1440, 0, 1920, 1080), Rect(1440, 0, 1920, 1080))};
        // Must be set, as the key member dereferences it.
        made.topologyKey = DisplayTopologyKey{{displayID("00000000000A"), displayID("00000000000B")},
                                              DisplayTopologyKey::Mode::extended};
        return made;
    }

    // Returns a copy that a test can edit and pass to updateProjectLayout(). A project without a
    // layout yields a default configuration, not a failure.
    ProjectLayoutConfiguration layoutOf(const char* project) const {
        for (const auto& layout : store->projectLayouts().get()) {
            if (layout.projectID == pid(project)) return layout;
        }
        return {};
    }

    void setPreset(const char* project, LayoutPreset preset) {
        auto layout = layoutOf(project);
        layout.preset = preset;
        ASSERT_EQ(store->updateProjectLayout(layout), std::nullopt);
    }

    // Collects every match instead of stopping at the first, so a test can notice a record that
    // has been placed twice.
    std::vector<WorkingWindowDisplayPlacement> workingOf(const WindowRecordID& record) const {
        std::vector<WorkingWindowDisplayPlacement> found;
        for (const auto& placement : store->displayState().get().workingPlacements) {
            if (placement.recordID == record) found.push_back(placement);
        }
        return found;
    }

    const DisplayIdentityID left = displayID("00000000000A");
    const DisplayIdentityID right = displayID("00000000000B");
    const DisplayTopologySnapshot snapshot = makeSnapshot();
    // Read from snapshot, so it has to be declared after it.
    const DisplayTopologyKey key = *snapshot.topologyKey;
};

}  // namespace quorvane::testing
