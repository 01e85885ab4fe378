#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "app/BuildInfo.h"
#include "app/CrashReportCenter.h"

namespace quorvane::testing {

// A crash report of the running build, as the system's crash reporter writes it.
inline std::string crashReportOfThisBuild() {
    const CrashReportBuild build = CrashReportBuild::current(currentBuildInfo());
    const nlohmann::json header{{"bug_type", "309"},
                                {"bundleID", build.bundleIdentifier},
                                {"app_version", build.version},
                                {"build_version", build.build},
                                {"os_version", "Linux 6.1"}};
    const nlohmann::json body{{"cpuType", "X86-64"}, {"exception", {{"type", "SIGSEGV"}}}};
    return header.dump() + "\n" + body.dump();
}

}  // namespace quorvane::testing
