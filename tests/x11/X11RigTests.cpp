// The rig itself keeps each test to its own world: what a test starts has a home and XDG folders of the
// test's, its private bus starts only the services the test gave it, and a process left running after a
// test fails that test and is ended. Its window managers run as their users meet them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "X11AccessibleTree.h"
#include "X11QuorvaneProcess.h"
#include "X11TestSupport.h"
#include "support/PrivateBus.h"
#include "support/ProcessState.h"
#include "support/ProcessTree.h"

namespace quorvane::x11test {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> userFolderVariables{
    "HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};

// "NAME=value" lines as a map.
std::map<std::string, std::string> variables(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> result;
    for (const std::string& line : lines)
        if (const auto equals = line.find('='); equals != std::string::npos)
            result[line.substr(0, equals)] = line.substr(equals + 1);
    return result;
}

// The environment a process was started with.
std::map<std::string, std::string> environmentOf(pid_t pid) {
    std::vector<std::string> lines;
    const std::string text = testing::procFile(pid, "environ");
    for (std::size_t start = 0; start < text.size();) {
        const auto end = std::min(text.find('\0', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return variables(lines);
}

bool isBelow(const std::string& path, const std::filesystem::path& folder) {
    const std::string prefix = folder.string() + "/";
    return path.rfind(prefix, 0) == 0;
}

// The names the bus starts a service for.
std::vector<std::string> activatableNames(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::vector<std::string> names;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListActivatableNames", &error, &reply, "") >= 0 &&
        sd_bus_message_enter_container(reply, 'a', "s") >= 0) {
        const char* name = nullptr;
        while (sd_bus_message_read(reply, "s", &name) > 0) names.emplace_back(name);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    std::sort(names.begin(), names.end());
    return names;
}

// Asks the bus to start the service of `name`: the error's name, empty when it started.
std::string startService(sd_bus* bus, const std::string& name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const bool started =
        sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "StartServiceByName", &error, nullptr, "su", name.c_str(), 0u) >= 0;
    const std::string failure = started ? "" : (error.name != nullptr ? error.name : "?");
    sd_bus_error_free(&error);
    return failure;
}

// The process of the name's owner; 0 when none owns it.
pid_t ownerProcess(sd_bus* bus, const std::string& name) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::uint32_t pid = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", &error, &reply, "s", name.c_str()) >= 0)
        sd_bus_message_read(reply, "u", &pid);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return static_cast<pid_t>(pid);
}

// What a test starts, with nothing of its own added, has a home and XDG folders below one folder of the
// test's (not the user's), and a session bus there that none answers unless the test starts one.
TEST(X11RigTest, WhatATestStartsHasFoldersOfTheTestsOwn) {
    auto child = ChildProcess::start({"/usr/bin/env"});
    ASSERT_TRUE(child);
    std::vector<std::string> lines;
    while (const auto line = child->readLine(10s)) lines.push_back(*line);
    ASSERT_TRUE(child->waitForExit(10s));
    const auto environment = variables(lines);

    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    const std::string home = user->pw_dir;
    const std::filesystem::path world = std::filesystem::path(environment.at("HOME")).parent_path();
    EXPECT_TRUE(isBelow(world.string(), std::filesystem::temp_directory_path())) << world;
    EXPECT_TRUE(world != home && !isBelow(world.string(), home)) << world << " lies in " << home;
    for (const std::string& name : userFolderVariables)
        EXPECT_TRUE(environment.contains(name) && isBelow(environment.at(name), world)) << name;
    EXPECT_EQ(environment.at("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + (world / "run" / "bus").string());
    EXPECT_FALSE(std::filesystem::exists(world / "run" / "bus"));
}

// A private bus starts none of the services of the system's folders (a desktop portal started there mounts
// its files in the user's folders and outlives the test), only those the test gives it.
TEST(X11RigTest, APrivateBusStartsNoServiceOfTheSystemsFolders) {
    testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon is missing";
    sd_bus* client = bus.connect();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(activatableNames(client), std::vector<std::string>{"org.freedesktop.DBus"});
    for (const char* name : {"org.freedesktop.portal.Desktop", "org.a11y.Bus", "ca.desrt.dconf"})
        EXPECT_EQ(startService(client, name), "org.freedesktop.DBus.Error.ServiceUnknown") << name;
    sd_bus_flush_close_unref(client);
}

// The accessibility bus, given to a private bus, starts in the bus's own folders, and everything the bus
// started has ended by the time the bus is gone.
TEST(X11RigTest, AServiceOfAPrivateBusRunsInItsFoldersAndEndsWithIt) {
    std::vector<pid_t> started;
    {
        testing::PrivateBus bus({accessibilityBusService});
        ASSERT_FALSE(bus.address().empty()) << "dbus-daemon is missing";
        sd_bus* client = bus.connect();
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(activatableNames(client),
                  (std::vector<std::string>{"org.a11y.Bus", "org.freedesktop.DBus"}));
        ASSERT_NE(AccessibleTree::connect(bus.address()), nullptr) << "no accessibility bus";
        const pid_t launcher = ownerProcess(client, "org.a11y.Bus");
        sd_bus_flush_close_unref(client);
        ASSERT_GT(launcher, 0);
        const auto environment = environmentOf(launcher);
        for (const std::string& name : userFolderVariables)
            EXPECT_TRUE(environment.contains(name) && isBelow(environment.at(name), bus.folder())) << name;
        for (const testing::ProcessEntry& process : testing::processes())
            if (process.group == ::getpgid(launcher) && process.state != 'Z') started.push_back(process.pid);
        // The daemon, the launcher, the accessibility bus's daemon and registry.
        EXPECT_GE(started.size(), 3u);
    }
    for (const pid_t pid : started) {
        const char state = testing::processState(pid);
        EXPECT_TRUE(state == 0 || state == 'Z') << pid << " " << testing::commandLine(pid) << " still runs";
    }
}

// Run by the next test in a process of its own: leaves a process running after it, one that holds the
// test's output as a service its bus started once did (CTest waited for it).
TEST(X11RigTest, DISABLED_LeavesAProcessRunning) {
    auto shell = ChildProcess::start({"/bin/sh", "-c", "sleep 4321 &"});
    ASSERT_TRUE(shell);
    EXPECT_TRUE(shell->waitForExit(10s));
}

// A test that leaves a process running fails, naming it, and the process is ended: the test's output ends
// with the test.
TEST(X11RigTest, AProcessLeftRunningFailsItsTestAndIsEnded) {
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    auto run = ChildProcess::start({program.string(), "--gtest_also_run_disabled_tests",
                                    "--gtest_filter=X11RigTest.DISABLED_LeavesAProcessRunning"});
    ASSERT_TRUE(run);
    std::vector<std::string> lines;
    while (const auto line = run->readLine(120s)) lines.push_back(*line);
    ASSERT_TRUE(run->waitForExit(10s));
    const auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    std::string output;
    for (const std::string& line : lines) output += line + "\n";
    EXPECT_TRUE(has("the test left processes running")) << output;
    EXPECT_TRUE(has(" sleep 4321")) << output;
    EXPECT_TRUE(has("[  FAILED  ] X11RigTest.DISABLED_LeavesAProcessRunning")) << output;
    EXPECT_TRUE(testing::runningDescendantsOf(::getpid()).empty());
}

// xfwm4 runs as XFCE runs it, and mutter on X11 as GNOME's X11 session does: each takes charge, decorates
// an xterm, minimises it on request, and its compositor owns the screen's compositing selection.
class X11CompositingManagerTest : public ::testing::TestWithParam<std::string> {};

TEST_P(X11CompositingManagerTest, DecoratesMinimisesAndComposites) {
    X11TestDesktop desktop(XSession::Options{.windowManagerName = GetParam()});
    ASSERT_TRUE(desktop.ready());
    ASSERT_NE(desktop.startXterm("Rig xterm"), 0);
    std::string window;
    ASSERT_TRUE(desktop.waitUntil([&] {
        window = shellOutput(desktop, "xdotool search --name '^Rig xterm$' 2>/dev/null").value_or("");
        return !window.empty();
    }));
    const auto property = [&](const std::string& name) {
        return shellOutput(desktop, "xprop -id " + window + " " + name + " | tr -d '\\n\\t'; echo")
            .value_or("");
    };
    // Its frame's title bar: "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom".
    const auto titleBar = [&] {
        const std::string extents = property("_NET_FRAME_EXTENTS");
        int left = 0, right = 0, top = 0, bottom = 0;
        const auto equals = extents.find(" = ");
        return equals != std::string::npos && std::sscanf(extents.c_str() + equals, " = %d, %d, %d, %d",
                                                          &left, &right, &top, &bottom) == 4
                   ? top
                   : 0;
    };
    EXPECT_TRUE(desktop.waitUntil([&] { return titleBar() > 0; })) << property("_NET_FRAME_EXTENTS");
    ASSERT_TRUE(desktop.run("xdotool", {"windowminimize", window}));
    EXPECT_TRUE(desktop.waitUntil([&] { return property("WM_STATE").find("Iconic") != std::string::npos; }))
        << property("WM_STATE");
    EXPECT_TRUE(desktop.waitUntil([&] { return desktop.desktop().screenCapture().preflight(); }));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, X11CompositingManagerTest, ::testing::Values("xfwm4", "mutter-x11"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "xfwm4" ? std::string("Xfwm4") : std::string("MutterX11");
                         });

}  // namespace
}  // namespace quorvane::x11test
