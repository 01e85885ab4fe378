#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "X11QuorvaneProcess.h"
#include "X11SavedWorkspace.h"
#include "X11TestSupport.h"
#include "X11WorkspaceRigPlatform.h"
#include "platform/ForeignTextBounds.h"
#include "support/PrivateBus.h"
#include "support/TemporaryFolder.h"
#include "workspace/WorkspaceRig.h"
#include "x11/X11TestProjects.h"

// The real quorvane executable under openbox with automatic routing on, and windows whose titles and
// class are 60 KiB long, opened and closed and opened again by a relaunched client: what the workspace
// keeps of them is cut to bounded lengths, and the program goes on switching promptly.
namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

class X11LongWindowTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop_.ready());
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon is missing";
    }

    std::filesystem::path dataFolder() const { return temporary_.path() / "data" / "com.ulvek.quorvane"; }

    // A workspace with automatic routing on, saved by an object graph of the test's that is then dropped.
    void saveWorkspace() {
        platform_.saveWorkspace(desktop_, dataFolder(), [](testing::WorkspaceRig& rig) {
            rig.store.setAutomaticRoutingEnabled(true);
        });
    }

    // The fingerprints of the saved records of the long class's application.
    std::vector<nlohmann::json> savedFingerprints() const {
        std::vector<nlohmann::json> fingerprints;
        const auto json = savedWorkspace(dataFolder());
        if (json.is_discarded() || !json.contains("windows")) return fingerprints;
        for (const auto& window : json["windows"])
            if (window["fingerprint"].value("bundleIdentifier", "").starts_with("x11.Long"))
                fingerprints.push_back(window["fingerprint"]);
        return fingerprints;
    }

    X11TestDesktop desktop_;
    X11WorkspaceRigPlatform platform_;
    testing::TemporaryFolder temporary_;
    testing::PrivateBus bus_;
};

TEST_F(X11LongWindowTextTest, LongTitlesAndClassesAreKeptShortAndSwitchesStayPrompt) {
    saveWorkspace();
    if (HasFatalFailure()) return;
    Quorvane app(freshUserEnvironment(desktop_.environment(), bus_.address(), temporary_.path()));
    ASSERT_TRUE(app.awaitOutput());
    ASSERT_TRUE(app.awaitLineContaining("Window observation started for ", 0, 60s));
    ASSERT_TRUE(app.awaitLine("Registered Ctrl+Alt+2 for <private>", 60s));

    const std::string className = "Long" + std::string(60 * 1024, 'C');
    const auto title = [](int index) { return std::string(60 * 1024, 'T') + " " + std::to_string(index); };
    // A client's windows are routed to the active project, one record each, then closed with the client.
    constexpr int windowCount = 4;
    const std::int32_t first = desktop_.startClient(className);
    ASSERT_NE(first, 0);
    for (int index = 0; index < windowCount; ++index)
        ASSERT_TRUE(desktop_.open(first, {.title = title(index)}).has_value()) << index;
    ASSERT_TRUE(desktop_.waitUntil([&] { return savedFingerprints().size() == windowCount; }, 60s))
        << savedFingerprints().size() << " records saved";
    for (const auto& fingerprint : savedFingerprints()) {
        EXPECT_LE(fingerprint.value("normalizedTitle", "").size(), maximumWindowTextBytes);
        EXPECT_TRUE(fingerprint.value("normalizedTitle", "").starts_with("tttt"));
        EXPECT_LE(fingerprint.value("bundleIdentifier", "").size(), maximumApplicationIdentifierBytes);
    }
    desktop_.quit(first);

    // The application comes back with another long title: its records are compared with the new window.
    const std::int32_t second = desktop_.startClient(className);
    ASSERT_NE(second, 0);
    ASSERT_TRUE(desktop_.open(second, {.title = title(windowCount)}).has_value());
    desktop_.settle();

    // A switch goes through as promptly as on any desktop.
    ASSERT_TRUE(desktop_.run("xdotool", {"key", "ctrl+alt+2"}));
    EXPECT_TRUE(
        desktop_.waitUntil([&] { return savedActiveProject(dataFolder()) == development.rawValue; }, 30s));
    EXPECT_LE(savedFingerprints().size(), static_cast<std::size_t>(windowCount + 1));
    for (const auto& fingerprint : savedFingerprints())
        EXPECT_LE(fingerprint.value("normalizedTitle", "").size(), maximumWindowTextBytes);

    app.drain();
    if (HasFailure())
        for (const std::string& line : app.lines()) std::cerr << line.substr(0, 300) << '\n';
    EXPECT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.exitStatus(60s), 0);
}

}  // namespace
}  // namespace quorvane::x11test
