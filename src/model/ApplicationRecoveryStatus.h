#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace quorvane {

// Where application recovery stands for one application, kept per bundle identifier.
struct ApplicationRecoveryStatus {
    enum class Kind { launchFailed, waiting, timedOut, notRunning };

    Kind kind = Kind::notRunning;
    // launchFailed only: the launch error's domain and code.
    std::string domain{};
    std::int64_t code = 0;

    static ApplicationRecoveryStatus launchFailed(std::string domain, std::int64_t code) {
        return {Kind::launchFailed, std::move(domain), code};
    }
    static ApplicationRecoveryStatus waiting() { return {Kind::waiting}; }
    static ApplicationRecoveryStatus timedOut() { return {Kind::timedOut}; }
    static ApplicationRecoveryStatus notRunning() { return {Kind::notRunning}; }

    friend bool operator==(const ApplicationRecoveryStatus&, const ApplicationRecoveryStatus&) = default;
};

// The status text shown to the user. A launch failure names its domain only when it is a plain
// identifier ("System error" otherwise).
std::string message(const ApplicationRecoveryStatus& status);

}  // namespace quorvane
