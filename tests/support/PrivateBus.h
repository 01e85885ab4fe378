#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/Environment.h"
#include "support/ProcessTree.h"

namespace quorvane::testing {

// A client of the bus at `address`; null when it cannot connect.
inline sd_bus* connectBus(const std::string& address) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return nullptr;
    if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
        sd_bus_start(bus) < 0) {
        sd_bus_unref(bus);
        return nullptr;
    }
    return bus;
}

// A service a bus starts when a client first asks for its name: the name and the command line it runs.
struct BusService {
    std::string name;
    std::string command;
    bool operator==(const BusService&) const = default;
};

// A private message bus of its own dbus-daemon, standing in for the system or session bus; its address is
// empty when dbus-daemon is missing. It starts only the services it is given, never those of the system's
// service folders (a desktop portal started there would mount its files in the user's folders and outlive
// the test), and the daemon and what it starts have a home, runtime, cache, configuration, data and state
// folder of their own in the bus's folder. The daemon leads a process group, which what it starts stays
// in; when the bus goes, so does the whole group.
class PrivateBus {
public:
    explicit PrivateBus(const std::vector<BusService>& services = {}) {
        if (::access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "quorvane-bus-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        std::filesystem::create_directories(folder_ / "services");
        for (const BusService& service : services)
            std::ofstream(folder_ / "services" / (service.name + ".service"))
                << "[D-BUS Service]\nName=" << service.name << "\nExec=" << service.command << "\n";
        std::ofstream(folder_ / "bus.conf") << configuration();
        start();
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            // The daemon stays unreaped until its group has ended, so that no other group can take its
            // number.
            ::kill(-pid_, SIGTERM);
            if (!groupEnded()) {
                ::kill(-pid_, SIGKILL);
                groupEnded();
            }
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ != nullptr) std::fclose(output_);
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const std::string& address() const { return address_; }
    // The bus's own folder: its configuration, services, socket and the folders of what it starts.
    const std::filesystem::path& folder() const { return folder_; }

    // A client of this bus; null when it cannot connect.
    sd_bus* connect() const { return connectBus(address_); }

private:
    // The standard session bus's configuration and limits, with a socket and a service folder of its own.
    std::string configuration() const {
        return R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" +
               (folder_ / "bus").string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)" +
               (folder_ / "services").string() + R"(</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_incoming_unix_fds">250000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_outgoing_unix_fds">250000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="service_start_timeout">120000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="pending_fd_timeout">150000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_pending_service_starts">10000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
)";
    }

    // Starts the daemon in a process group of its own and reads the address it prints once it listens.
    void start() {
        int output[2];
        if (::pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const std::string config = "--config-file=" + (folder_ / "bus.conf").string();
        const char* arguments[] = {"/usr/bin/dbus-daemon", config.c_str(),      "--nofork",
                                   "--nopidfile",          "--print-address=1", nullptr};
        const std::vector<std::string> variables = environmentWith(privateUserFolders(folder_));
        std::vector<char*> environment;
        for (const std::string& variable : variables)
            environment.push_back(const_cast<char*>(variable.c_str()));
        environment.push_back(nullptr);
        const int error = ::posix_spawn(&pid_, arguments[0], &actions, &attributes,
                                        const_cast<char* const*>(arguments), environment.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(output[1]);
        if (error != 0) {
            pid_ = 0;
            ::close(output[0]);
            return;
        }
        output_ = ::fdopen(output[0], "r");
        char line[512];
        if (output_ != nullptr && std::fgets(line, sizeof line, output_) != nullptr && std::strlen(line) > 1)
            address_ = std::string(line, std::strlen(line) - 1);
    }

    // Waits up to five seconds until every process of the daemon's group has ended.
    bool groupEnded() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            bool running = false;
            for (const ProcessEntry& process : processes())
                running = running || (process.group == pid_ && process.state != 'Z');
            if (!running) return true;
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::filesystem::path folder_;
    pid_t pid_ = 0;
    FILE* output_ = nullptr;
    std::string address_;
};

}  // namespace quorvane::testing
