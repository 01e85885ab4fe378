// Until the window organiser itself is assembled, the executable says what this build contains and
// where its files will live, and exits; it never touches windows.
#include <cstdio>

#include "platform/linux/SystemXdgPaths.h"

int main() {
    std::puts(
        "Quorvane (foundation build)\n"
        "This build contains the concurrency runtime and the platform basics (logging, paths,\n"
        "preferences, process information, UUIDs) with their tests. The window organiser itself\n"
        "(projects, the tray board, shortcuts, window management) is not assembled yet, so there is\n"
        "nothing to run on the desktop; run scripts/test to exercise what exists.");
    if (const auto paths = quorvane::systemXdgPaths()) {
        std::printf("\nWorkspace folder:   %s\nPreferences folder: %s\n", paths->dataFolder.c_str(),
                    paths->configFolder.c_str());
    } else {
        std::puts("\nNo home folder could be found, so Quorvane would have nowhere to keep its files.");
    }
    return 0;
}
