#include "ui/models/DisplayIdentityDiagnostics.h"

#include <gtest/gtest.h>

#include "ui_models/BoardTopologyFixtures.h"

// The display identity diagnostics and the project display defaults pickers in words.
namespace quorvane::testing {
namespace {

DisplayIdentityID identity(const char* text) {
    return DisplayIdentityID{*Uuid::parse(text)};
}

class DisplayIdentityDiagnosticsTest : public ::testing::Test {
protected:
    DisplayIdentityDiagnosticsTest() {
        TopologyDisplay office = topologyDisplay(4, Rect(0, 0, 1920, 1080), "Office Monitor", false,
                                                 DisplayIdentityResolution::resolved(office_));
        office.isPrimary = true;
        office.probe.scale = 2;
        TopologyDisplay side = topologyDisplay(5, Rect(1920, 0, 1280, 800), "Side", true,
                                               DisplayIdentityResolution::resolved(side_));
        side.frame.reset();
        side.visibleFrame.reset();
        snapshot = topologySnapshot({office, side});
        snapshot.signature.issues = {DisplayTopologyIssue::invalidGeometry(5)};
        known = {{office_, {std::nullopt, false, 16, 7, 1}},
                 {side_, {std::nullopt, true, 17, 8, 2}},
                 {away_, {std::nullopt, false, 18, 9, 3}}};
    }

    const DisplayIdentityID office_ = identity("1A2B3C4D-0000-4000-8000-000000000001");
    const DisplayIdentityID side_ = identity("5E6F7A8B-0000-4000-8000-000000000002");
    const DisplayIdentityID away_ = identity("9C0D1E2F-0000-4000-8000-000000000003");
    DisplayTopologySnapshot snapshot;
    std::vector<KnownDisplayIdentity> known;
};

TEST_F(DisplayIdentityDiagnosticsTest, BlocksIssuesAndMissingIdentitiesReadAsTheInventorySeesThem) {
    EXPECT_EQ(DisplayIdentityDiagnostics::stateLine(DisplayCoordinator::State::waiting, 12),
              "State: waiting · Inventory generation 12. Geometry is in logical pixels.");
    const std::vector<DisplayIdentityBlock> blocks = DisplayIdentityDiagnostics::blocks(snapshot, known);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].lines[1], "Identity: Office Monitor [1A2B3C4D] · resolved");
    EXPECT_EQ(blocks[0].lines[2], "Full: (0.0, 0.0, 1920.0, 1080.0) · Usable: (0.0, 0.0, 1920.0, 1080.0)");
    EXPECT_TRUE(blocks[0].lines[0].starts_with("Office Monitor · primary · external · 2.0× · "));
    EXPECT_TRUE(blocks[1].lines[0].starts_with("Side · secondary · built-in · ?× · "));
    EXPECT_EQ(blocks[1].lines[2], "Full: unavailable · Usable: unavailable");
    EXPECT_EQ(blocks[0].menuTitle, "Bind saved identity to Office Monitor");
    EXPECT_EQ(blocks[0].menuAccessibleName, "Resolve saved display identity for Office Monitor");
    // One identity never goes to two connected displays: the other display's identity is disabled.
    ASSERT_EQ(blocks[0].items.size(), 3u);
    EXPECT_EQ(blocks[0].items[0].title, "Office Monitor [1A2B3C4D] · vendor 16, model 7");
    EXPECT_EQ((std::vector<bool>{blocks[0].items[0].enabled, blocks[0].items[1].enabled,
                                 blocks[0].items[2].enabled}),
              (std::vector<bool>{true, false, true}));

    EXPECT_EQ(DisplayIdentityDiagnostics::issueLines(snapshot),
              std::vector<std::string>{"Waiting / unsupported: display 5 has invalid geometry"});
    EXPECT_EQ(DisplayIdentityDiagnostics::missingLines(snapshot, known),
              std::vector<std::string>{
                  "Missing or unresolved saved display: Saved display [9C0D1E2F] (missing or unresolved)"});

    TopologyDisplay fresh =
        topologyDisplay(6, Rect(0, 0, 800, 600), "New", false, DisplayIdentityResolution{});
    EXPECT_EQ(DisplayIdentityDiagnostics::blocks(topologySnapshot({fresh}), {})[0].lines[1],
              "Identity: unresolved · resolved");
    // An unresolved identity says why in words, never by the name of its reason.
    TopologyDisplay plain = topologyDisplay(
        7, Rect(0, 0, 800, 600), "Plain", false,
        DisplayIdentityResolution::unresolved(DisplayIdentityResolution::Reason::missingUUID));
    EXPECT_EQ(DisplayIdentityDiagnostics::blocks(topologySnapshot({plain}), {})[0].lines[1],
              "Identity: unresolved · no EDID");
}

TEST_F(DisplayIdentityDiagnosticsTest, PickersOfferConnectedDisplaysAndKeepStoredOnes) {
    const auto options = ProjectDisplayDefaultsOptions::options(false, known, snapshot);
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0].title, "Use actual window display");
    EXPECT_EQ(ProjectDisplayDefaultsOptions::options(true, known, snapshot)[0].title, "Automatic fallback");
    EXPECT_EQ(options[1].title, "Office Monitor [1A2B3C4D]");
    EXPECT_TRUE(options[1].enabled);
    EXPECT_FALSE(options[2].enabled);  // no frame: not drawable
    EXPECT_EQ(options[3].title, "Saved display [9C0D1E2F] (missing or unresolved)");
    EXPECT_FALSE(options[3].enabled);
    for (const auto& option : ProjectDisplayDefaultsOptions::options(false, known, std::nullopt))
        EXPECT_EQ(option.enabled, !option.identity.has_value());

    DisplayWorkspaceState state;
    state.projectDefaults = {{ProjectID{"work"}, away_, std::nullopt}};
    EXPECT_EQ(ProjectDisplayDefaultsOptions::defaults(ProjectID{"work"}, state).defaultDisplayID, away_);
    EXPECT_EQ(ProjectDisplayDefaultsOptions::defaults(ProjectID{"home"}, state),
              (ProjectDisplayDefaults{ProjectID{"home"}, std::nullopt, std::nullopt}));
    VirtualProject work;
    work.name = "Work";
    EXPECT_EQ(ProjectDisplayDefaultsOptions::accessibleName(true, work), "Fallback display for Work");
}

}  // namespace
}  // namespace quorvane::testing
