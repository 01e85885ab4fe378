#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "X11KeyboardRig.h"
#include "platform/linux/SystemUuidGenerator.h"
#include "shortcuts/GlobalShortcutController.h"
#include "shortcuts/GlobalShortcutRegistrar.h"

// The shortcut recorder on a real X server: while it records it holds the keyboard, so its own
// application's hot keys and another client's passive grabs do not fire, and it gives everything back
// when recording ends.
namespace quorvane::x11test {
namespace {

#ifdef QV_X_RECORDER_CLIENT

class CountingSwitcher final : public GlobalShortcutProjectSwitching {
public:
    Task<void> switchProject(ProjectID, std::optional<WindowIdentifier>,
                             std::shared_ptr<GeometryWriteLease>) override {
        ++switches;
        co_return;
    }
    int switches = 0;
};

TEST(X11ShortcutRecorder, RecordsChordsOthersWouldTakeAndReleasesEveryGrabWhenItEnds) {
    X11KeyboardRig rig;
    ASSERT_TRUE(rig.ready());
    X11TestDesktop& desktop = rig.desktop();

    // Another client holds option + F5 the way a window manager holds its bindings (openbox itself holds
    // Alt+F4).
    SystemUuidGenerator uuids;
    auto elsewhere = std::make_shared<CountingSwitcher>();
    VirtualProject bound;
    bound.id = ProjectID{"bound"};
    bound.name = "Bound";
    bound.symbolName = "folder.fill";
    bound.shortcut = ShortcutChord{96, ShortcutModifiers::option(), "\xEF\x9C\x88"};
    auto other = GlobalShortcutController::create(
        {bound}, elsewhere, std::make_shared<GlobalShortcutRegistrar>(rig.hotKeys(), desktop.main(), uuids),
        uuids);
    other->registerAll();
    ASSERT_TRUE(other->diagnostics().empty());

    // On the session's X server; Qt's session-bus client keeps a buffer to the end: no leak report.
    const auto pid = desktop.startProgram(QV_X_RECORDER_CLIENT, {},
                                          {"ASAN_OPTIONS=detect_leaks=0", "QT_QPA_PLATFORM=xcb"});
    ASSERT_NE(pid, 0);
    ChildProcess* client = desktop.process(pid);
    const auto next = [&] { return client->readLine(10s).value_or("(nothing)"); };
    ASSERT_EQ(next(), "ready");

    // Before recording the client's hot key (super + 1) switches.
    ASSERT_TRUE(rig.pressKeysym("super+1"));
    EXPECT_EQ(next(), "switched");

    ASSERT_TRUE(client->send("record"));
    EXPECT_EQ(next(), "recording");
    EXPECT_EQ(next(), "grabbed");
    ASSERT_TRUE(rig.pressKeysym("super+1"));
    EXPECT_EQ(next(), "recorded Super+1 18");
    EXPECT_EQ(next(), "ended");

    ASSERT_TRUE(client->send("record"));
    EXPECT_EQ(next(), "recording");
    EXPECT_EQ(next(), "grabbed");
    ASSERT_TRUE(rig.pressKeysym("alt+F5"));
    EXPECT_EQ(next(), "recorded Alt+F5 96");
    EXPECT_EQ(next(), "ended");
    desktop.settle();
    EXPECT_EQ(elsewhere->switches, 0);

    // Recording ended: the hot key is back and nothing holds the keyboard any more.
    ASSERT_TRUE(rig.pressKeysym("super+1"));
    EXPECT_EQ(next(), "switched");
    ASSERT_TRUE(rig.pressKeysym("alt+F5"));
    EXPECT_TRUE(desktop.waitUntil([&] { return elsewhere->switches == 1; }, 5s));
    client->closeInput();
    EXPECT_TRUE(client->waitForExit(10s));
}

#endif

}  // namespace
}  // namespace quorvane::x11test
