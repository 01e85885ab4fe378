/*
 * Checks the layout picker in two halves: tables run its functions on plain values, and a store
 * fixture checks which preset it reports as active. A key press takes the popover's state and the
 * active preset, and gives back the next state plus a preset to apply, if there is one. The order
 * of the preset list ties the cases together, since it sets both the row corners and where Up and
 * Down lead. Nothing in the key cases touches the store.
 */
#include <gtest/gtest.h>

#include "store/StoreFixture.h"
#include "ui/models/BoardLayoutPicker.h"

namespace quorvane::testing {
namespace {

using Key = LayoutPickerKey;
using Preset = LayoutPreset;

TEST(BoardLayoutPicker, NamesAndRowCornersInListOrder) {
    std::vector<std::string_view> names;
    for (Preset preset : kLayoutPresetsInOrder) names.push_back(layoutPresetDisplayName(preset));
    EXPECT_EQ(names, (std::vector<std::string_view>{"Keep my layout", "Side by side", "Main and stack",
                                                    "Grid", "Focus"}));
    // A corner on the outer edge of the list gets 14 and one facing another row gets 5. Keep my
    // layout comes first, so its top is 14, and Focus comes last, so its bottom is 14.
    EXPECT_EQ(layoutPickerRowCorners(Preset::freeform), (LayoutPickerRowCorners{14, 5}));
    EXPECT_EQ(layoutPickerRowCorners(Preset::grid), (LayoutPickerRowCorners{5, 5}));
    EXPECT_EQ(layoutPickerRowCorners(Preset::focus), (LayoutPickerRowCorners{5, 14}));
}

TEST(BoardLayoutPicker, KeysMoveTheFocusWrappingAndCloseThePopover) {
    struct Case {
        const char* name;
        LayoutPickerState before;
        Key key;
        LayoutPickerKeyOutcome expected;
    };
    const LayoutPickerState open{true, std::nullopt, std::nullopt};
    for (const Case& c : {
             Case{"down from the active preset",
                  open,
                  Key::down,
                  {{true, std::nullopt, Preset::grid}, std::nullopt}},
             Case{"down on Focus wraps to Keep my layout",
                  {true, std::nullopt, Preset::focus},
                  Key::down,
                  {{true, std::nullopt, Preset::freeform}, std::nullopt}},
             Case{"up on Keep my layout wraps to Focus",
                  {true, std::nullopt, Preset::freeform},
                  Key::up,
                  {{true, std::nullopt, Preset::focus}, std::nullopt}},
             Case{"the hovered row leads and its hover is dropped",
                  {true, Preset::grid, Preset::split},
                  Key::down,
                  {{true, std::nullopt, Preset::focus}, std::nullopt}},
             Case{"Return applies the focused row and closes",
                  {true, Preset::split, Preset::grid},
                  Key::returnKey,
                  {{false, Preset::split, Preset::grid}, Preset::grid}},
             Case{"Return with no focused row only closes",
                  open,
                  Key::returnKey,
                  {{false, std::nullopt, std::nullopt}, std::nullopt}},
             Case{"Escape closes",
                  {true, std::nullopt, Preset::grid},
                  Key::escape,
                  {{false, std::nullopt, Preset::grid}, std::nullopt}},
         }) {
        SCOPED_TRACE(c.name);
        // The third argument is the active preset. With no row hovered or focused, Down starts
        // from it, so Main and stack leads to Grid. Return does not fall back on it, and takes the
        // focused row even while another row is hovered.
        EXPECT_EQ(layoutPickerKey(c.before, c.key, Preset::masterAndStack), c.expected);
    }
    EXPECT_EQ(highlightedLayout(Preset::grid, Preset::focus), Preset::grid);
    EXPECT_EQ(highlightedLayout(std::nullopt, Preset::focus), Preset::focus);
}

class BoardLayoutPickerStore : public StoreFixture {};

TEST_F(BoardLayoutPickerStore, ActivePresetFollowsTheActiveProjectsConfiguration) {
    // The dereference needs the fixture's active project to have a configuration, and the next
    // check pins that project as school.
    ProjectLayoutConfiguration configuration = *activeLayoutConfiguration(*store);
    EXPECT_EQ(configuration.projectID, pid("school"));
    configuration.preset = Preset::grid;
    ASSERT_EQ(store->updateProjectLayout(configuration), std::nullopt);
    EXPECT_EQ(activeLayoutPreset(*store), Preset::grid);

    // A project without a configuration reads as "Keep my layout".
    auto projects = store->projects().get();
    // Copying a stored project keeps its other fields valid, while the new id matches no layout
    // configuration.
    VirtualProject extra = projects.front();
    extra.id = pid("extra");
    extra.sortOrder = 9;
    projects.push_back(extra);
    store->setProjects(projects);
    store->setActiveProjectID(pid("extra"));
    EXPECT_FALSE(activeLayoutConfiguration(*store));
    EXPECT_EQ(activeLayoutPreset(*store), Preset::freeform);
}

}  // namespace
}  // namespace quorvane::testing
