// Until the window organiser itself is assembled, the executable says what this build contains and
// where its files will live, and exits; it never touches windows.
#include <cstdio>

#include "platform/linux/SystemXdgPaths.h"

int main() {
    std::puts(
        "Quorvane (development build)\n"
        "This build contains the concurrency runtime, the platform layer (simulated desktop and X11\n"
        "backend), the workspace model and store, the workspace file, window discovery, observation and\n"
        "matching, and layout planning, with their tests. The application that ties them together\n"
        "(project switching, the tray board, shortcuts, settings) is not assembled yet, so there is\n"
        "nothing to run on the desktop; run scripts/test to exercise what exists.");
    if (const auto paths = quorvane::systemXdgPaths()) {
        std::printf("\nWorkspace folder:   %s\nPreferences folder: %s\n", paths->dataFolder.c_str(),
                    paths->configFolder.c_str());
    } else {
        std::puts("\nNo home folder could be found, so Quorvane would have nowhere to keep its files.");
    }
    return 0;
}
