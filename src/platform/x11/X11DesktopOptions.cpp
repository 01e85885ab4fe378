/*
 * Collects the X11 options of a process from an environment lookup, a home folder and a ready-made
 * launch environment. The request and launch timeouts are not set here, so they keep their
 * declared defaults.
 */
#include "platform/x11/X11DesktopOptions.h"

#include "platform/linux/DesktopEntry.h"

namespace quorvane {

X11DesktopOptions X11DesktopOptions::fromEnvironment(const EnvironmentLookup& environment,
                                                     const std::filesystem::path& home,
                                                     std::vector<std::string> launchEnvironment) {
    X11DesktopOptions options;
    options.display = environment("DISPLAY");
    options.applicationFolders = xdgApplicationFolders(environment, home);
    options.locale = messagesLocale(environment);
    options.launchEnvironment = std::move(launchEnvironment);
    return options;
}

}  // namespace quorvane
