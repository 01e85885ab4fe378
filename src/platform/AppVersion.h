#pragma once

#include <string>

namespace quorvane {

// A version for people with its build number: the installed application's, or an offered release's.
struct AppVersion {
    std::string version;
    std::string build;

    friend bool operator==(const AppVersion&, const AppVersion&) = default;
};

}  // namespace quorvane
