#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/XdgPaths.h"

namespace quorvane {

struct X11DesktopOptions {
    std::optional<std::string> display{};  // none: $DISPLAY
    // Where desktop entries are looked up, most important first.
    std::vector<std::filesystem::path> applicationFolders{};
    std::string locale{};  // picks localised application names
    // The environment launched applications get ("NAME=value"); the PATH in it finds their programs.
    std::vector<std::string> launchEnvironment{};
    // How long a request may wait for the server unless a messaging timeout says otherwise.
    std::chrono::milliseconds requestTimeout{2000};
    // How long a launch waits for the application to show up before it counts as started anyway.
    std::chrono::milliseconds launchTimeout{10000};

    // Options for this process: $DISPLAY, the XDG application folders, the messages locale and the
    // process's own environment.
    static X11DesktopOptions fromEnvironment(const EnvironmentLookup& environment,
                                             const std::filesystem::path& home,
                                             std::vector<std::string> launchEnvironment);
};

}  // namespace quorvane
