#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "async/TaskHandle.h"
#include "observation/WindowObservationController.h"
#include "platform/AccessibilityNames.h"
#include "x11/X11TestProjects.h"

// Activation following wired as the runtime wires it, on a real server: the window manager moves the
// activation whenever the system restores, minimises or focuses a window, and none of that may be followed.
namespace quorvane::x11test {
namespace {

using ::testing::ElementsAre;

class X11ActivationFollowing : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        rig_ = std::make_unique<testing::WorkspaceRig>(platform_.on(desktop_), std::nullopt,
                                                       static_cast<std::int32_t>(::getpid()));
        observation_ = WindowObservationController::create(
            &rig_->store, &rig_->mutations,
            {&desktop_.desktop().accessibility(), &desktop_.desktop().applications(), &platform_.processes,
             &desktop_.main(), &platform_.pool, &platform_.clock, &platform_.clock, &platform_.uuids},
            {});
        observation_->setOnApplicationActivated([this](std::int32_t pid) {
            followed_.push_back(pid);
            following_.push_back(spawn(desktop_.main(), rig_->controller->followApplicationActivation(pid)));
        });
    }
    void TearDown() override {
        if (observation_) observation_->stopObserving();
        EXPECT_TRUE(desktop_.waitUntil([&] { return idle(); }));
        if (rig_)
            for (const std::string& reason : rig_->fatalReasons) ADD_FAILURE() << reason;
    }

    bool idle() const {
        return std::all_of(following_.begin(), following_.end(),
                           [](const auto& task) { return task.isDone(); });
    }
    void run(Task<void> task) {
        const TaskHandle<void> handle = spawn(desktop_.main(), std::move(task));
        ASSERT_TRUE(desktop_.waitUntil([&] { return handle.isDone(); }, 60s));
    }
    // The managed window titled so, assigned to the project.
    WindowDescriptor assigned(const std::string& title, const ProjectID& project) {
        std::optional<WindowDescriptor> found;
        for (const WindowDescriptor& window : rig_->discovery->managedWindows().get())
            if (window.title == title) found = window;
        EXPECT_TRUE(found.has_value()) << title << " is not managed";
        if (found) {
            EXPECT_FALSE(
                rig_->store.assignWindow(*found, project, AssignmentOrigin::manual(), std::nullopt, {}));
        }
        return found.value_or(WindowDescriptor{});
    }
    bool focused(const WindowDescriptor& window) {
        const AttributeRead read = desktop_.desktop().accessibility().copyAttribute(
            window.accessibilityElement.rawValue, ax::attribute::focused);
        return read.get<bool>() != nullptr && *read.get<bool>();
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    std::unique_ptr<testing::WorkspaceRig> rig_;
    std::shared_ptr<WindowObservationController> observation_;
    std::vector<std::int32_t> followed_;
    std::vector<TaskHandle<void>> following_;
};

TEST_F(X11ActivationFollowing, ASwitchKeepsItsFinalFocusAndOnlyTheUsersActivationIsFollowed) {
    const std::int32_t notes = desktop_.startClient("Notes");
    ASSERT_TRUE(desktop_.open(notes, {"SchoolNotes", Rect(60, 60, 420, 300)}).has_value());
    const std::int32_t mail = desktop_.startClient("Mail");
    ASSERT_TRUE(desktop_.open(mail, {"SchoolMail", Rect(520, 60, 420, 300)}).has_value());
    const std::int32_t editor = desktop_.startClient("Editor");
    ASSERT_TRUE(desktop_.open(editor, {"DevEditor", Rect(60, 400, 420, 300)}).has_value());
    const std::int32_t shell = desktop_.startClient("Shell");
    ASSERT_TRUE(desktop_.open(shell, {"DevShell", Rect(520, 400, 420, 300)}).has_value());
    const std::vector<std::int32_t> clients{notes, mail, editor, shell};
    ASSERT_TRUE(desktop_.waitUntil([&] {
        return std::all_of(clients.begin(), clients.end(),
                           [&](std::int32_t pid) { return !desktop_.windowsOf(pid).empty(); });
    }));
    run(rig_->recover());
    ASSERT_EQ(rig_->recovery.state().get(), WorkspaceRecoveryState::ready());
    const WindowDescriptor schoolNotes = assigned("SchoolNotes", school);
    const WindowDescriptor schoolMail = assigned("SchoolMail", school);
    const WindowDescriptor devEditor = assigned("DevEditor", development);
    assigned("DevShell", development);
    ASSERT_TRUE(rig_->store.recordFocus(devEditor.id));
    // The school's mail has the focus, the active window the switch hides last.
    desktop_.desktop().applications().activate(mail);
    ASSERT_TRUE(desktop_.waitUntil([&] { return focused(schoolMail); }, 5s));
    desktop_.settle();
    observation_->startObserving(rig_->discovery);

    run(rig_->controller->switchProject(development, std::nullopt, std::make_shared<GeometryWriteLease>()));
    desktop_.settle();
    ASSERT_TRUE(desktop_.waitUntil([&] { return idle(); }));

    EXPECT_TRUE(followed_.empty()) << "an activation the switch caused itself was followed";
    ASSERT_EQ(rig_->controller->state().results.get().size(), 1u);
    EXPECT_EQ(rig_->controller->state().results.get().back().focusedWindowID, devEditor.id);
    EXPECT_TRUE(desktop_.waitUntil([&] { return focused(devEditor); }, 5s));

    // The user brings the hidden notes back from a task bar: that is followed, back to the school.
    const auto number =
        desktop_.desktop().accessibility().windowNumber(schoolNotes.accessibilityElement.rawValue);
    ASSERT_TRUE(desktop_.run("xdotool", {"windowactivate", std::to_string(number.windowNumber)}));
    EXPECT_TRUE(desktop_.waitUntil(
        [&] { return rig_->store.activeProjectID().get() == school && idle() && !followed_.empty(); }, 20s));
    EXPECT_THAT(followed_, ElementsAre(notes));
    EXPECT_EQ(rig_->controller->state().results.get().back().focusedWindowID, schoolNotes.id);
}

}  // namespace
}  // namespace quorvane::x11test
