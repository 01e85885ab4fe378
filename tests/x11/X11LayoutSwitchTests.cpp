/*
 * Switches projects through the rig's workspace controller with a layout controller attached, then
 * reads the xterms' frames back to see that they lie side by side. The layout controller works on
 * the rig's own store, mutations, discovery and frames, so it sees the assignments the switch acts
 * on. The windows are real, but the screen it plans for is a fixed listing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "async/TaskHandle.h"
#include "layout/LayoutSizeConstraints.h"
#include "layout/ProjectLayoutController.h"
#include "platform/AccessibilityNames.h"
#include "support/TemporaryFolder.h"
#include "x11/X11TestProjects.h"

// A project switch that lays the target's xterms out side by side, against a real server and window
// manager, in real time.
namespace quorvane::x11test {
namespace {

namespace attr = ax::attribute;

class X11LayoutSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        rig_ = std::make_unique<testing::WorkspaceRig>(platform_.on(desktop_), temporary_.path(),
                                                       static_cast<std::int32_t>(::getpid()));
        layouts_ = std::make_shared<ProjectLayoutController>(
            rig_->store, rig_->mutations, *rig_->discovery, rig_->frames,
            [this] { return ProjectLayoutController::currentDisplays(screens_); },
            WindowEligibilityPolicy{static_cast<std::int32_t>(::getpid())}, sizeConstraints_,
            ProjectLayoutController::Environment{&desktop_.main(), &platform_.clock, &platform_.uuids});
        // Has to come before the switch, which reaches the layout controller through this link;
        // the test later reads the outcome from the same object.
        rig_->controller->setLayoutController(layouts_);
    }
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the rig may not have been
    // built.
    void TearDown() override {
        if (rig_)
            for (const std::string& reason : rig_->fatalReasons) ADD_FAILURE() << reason;
    }

    // Pumps the desktop until the task has finished. A timeout is fatal but returns from this
    // function alone; the calling code carries on.
    void run(Task<void> task, std::chrono::milliseconds timeout = 60s) {
        bool done = false;
        spawn(desktop_.main(), finish(std::move(task), done));
        ASSERT_TRUE(desktop_.waitUntil([&] { return done; }, timeout));
    }
    static Task<void> finish(Task<void> task, bool& done) {
        co_await std::move(task);
        done = true;
    }
    // Turns a task with a value into one without, so that run() can drive it; the value lands in
    // out.
    template <class T>
    static Task<void> keep(Task<T> task, std::optional<T>& out) {
        out = co_await std::move(task);
    }

    // Refreshes up to 50 times until a window with exactly this title is listed, then assigns it
    // by hand. The store answers with an error or with nothing, so an empty answer is success.
    WindowDescriptor assigned(const std::string& title, const ProjectID& project) {
        std::optional<WindowDescriptor> found;
        for (int attempt = 0; attempt < 50 && !found; ++attempt) {
            desktop_.settle();
            std::optional<std::vector<WindowDescriptor>> windows;
            run(keep(rig_->discovery->refreshWindows(), windows));
            for (const WindowDescriptor& window : windows.value_or(std::vector<WindowDescriptor>{}))
                if (window.title == title) found = window;
        }
        EXPECT_TRUE(found.has_value()) << title << " is not managed";
        EXPECT_FALSE(rig_->store.assignWindow(*found, project, AssignmentOrigin::manual(), std::nullopt, {}));
        return *found;
    }
    // Reads position and size afresh, since the descriptor's own frame dates from discovery,
    // before the switch moved anything. Empty if either attribute is missing or has another type.
    std::optional<Rect> frameOf(const WindowDescriptor& window) {
        AccessibilityClient& ax = desktop_.desktop().accessibility();
        const AttributeRead position = ax.copyAttribute(window.accessibilityElement.rawValue, attr::position);
        const AttributeRead size = ax.copyAttribute(window.accessibilityElement.rawValue, attr::size);
        if (!position.get<Point>() || !size.get<Size>()) return std::nullopt;
        return Rect(*position.get<Point>(), *size.get<Size>());
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    // The visible frame equals the whole frame, so nothing is reserved for panels and the two
    // halves meet at x = 640.
    SimScreenListing screens_{{PlatformScreen{.number = 1,
                                              .name = "Main",
                                              .frame = Rect(0, 0, 1280, 800),
                                              .visibleFrame = Rect(0, 0, 1280, 800),
                                              .maximumRefreshRate = 60}}};
    testing::TemporaryFolder temporary_;
    // Declared, like the screen listing, before the rig and the layout controller, so it outlives
    // both.
    LayoutSizeConstraints sizeConstraints_;
    std::unique_ptr<testing::WorkspaceRig> rig_;
    std::shared_ptr<ProjectLayoutController> layouts_;
};

TEST_F(X11LayoutSwitch, SwitchingLaysTheTargetsXtermsOutSideBySide) {
    ASSERT_NE(desktop_.startXterm("LeftTerm"), 0);
    ASSERT_NE(desktop_.startXterm("RightTerm"), 0);
    ASSERT_NE(desktop_.startXterm("SchoolTerm"), 0);
    run(rig_->recover());
    const WindowDescriptor first = assigned("LeftTerm", development);
    const WindowDescriptor second = assigned("RightTerm", development);
    assigned("SchoolTerm", school);
    // Loops over a copy, because updating a layout changes the store's list while the loop is
    // running.
    for (ProjectLayoutConfiguration configuration : std::vector(rig_->store.projectLayouts().get()))
        if (configuration.projectID == development) {
            configuration.preset = LayoutPreset::split;
            ASSERT_EQ(rig_->store.updateProjectLayout(configuration), std::nullopt);
        }

    run(rig_->controller->switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()));
    ASSERT_EQ(rig_->store.activeProjectID().get(), development);
    const auto& result = layouts_->lastResult().get();
    // Empty if the switch ran no layout at all, in which case there is no plan to check.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->plan.projectID, development);
    for (const auto& window : result->windows)
        EXPECT_NE(window.outcome.kind, ProjectLayoutWindowResult::Outcome::Kind::failed);

    // xterm sizes in character cells: each lands on its half, at most a cell short of it.
    const auto a = frameOf(first);
    const auto b = frameOf(second);
    ASSERT_TRUE(a && b);
    // Sorted by position, not by title: the test does not prescribe which xterm gets which half.
    const Rect& left = a->minX() < b->minX() ? *a : *b;
    const Rect& right = a->minX() < b->minX() ? *b : *a;
    // Each limit leaves 20 pixels around the middle at 640. The limits alone would let a left
    // window ending at 650 and a right one starting at 630 pass, so overlap is ruled out
    // separately.
    EXPECT_LT(left.maxX(), 660);
    EXPECT_GT(right.minX(), 620);
    EXPECT_FALSE(left.intersects(right));
}

}  // namespace
}  // namespace quorvane::x11test
