// The rig itself keeps each test to its own world: its private bus starts only the services the test gave
// it, with folders of its own, and takes them along when it goes.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "X11AccessibleTree.h"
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

}  // namespace
}  // namespace quorvane::x11test
