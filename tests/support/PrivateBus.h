#pragma once

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// A private message bus of its own dbus-daemon, standing in for the system or session bus; its address is
// empty when dbus-daemon is missing.
class PrivateBus {
public:
    PrivateBus() {
        if (access("/usr/bin/dbus-daemon", X_OK) != 0) return;
        const std::string command =
            "/usr/bin/dbus-daemon --session --nofork --nopidfile --print-address=1 "
            "--print-pid=1";
        pipe_ = ::popen(command.c_str(), "r");
        if (pipe_ == nullptr) return;
        char line[512];
        if (std::fgets(line, sizeof line, pipe_) != nullptr)
            address_ = std::string(line, std::strlen(line) - 1);
        if (std::fgets(line, sizeof line, pipe_) != nullptr) pid_ = std::atoi(line);
    }
    ~PrivateBus() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
        if (pipe_ != nullptr) ::pclose(pipe_);
    }
    const std::string& address() const { return address_; }

    // A client of this bus; null when it cannot connect.
    sd_bus* connect() const { return connectBus(address_); }

private:
    FILE* pipe_ = nullptr;
    std::string address_;
    pid_t pid_ = 0;
};

}  // namespace quorvane::testing
