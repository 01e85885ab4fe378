// Until the window organiser itself is assembled, the executable says what this build contains and
// exits; it never touches windows.
#include <cstdio>

int main() {
    std::puts(
        "Quorvane (foundation build)\n"
        "This build contains the concurrency runtime and the platform basics (logging, paths,\n"
        "preferences, process information, UUIDs) with their tests. The window organiser itself\n"
        "(projects, the tray board, shortcuts, window management) is not assembled yet, so there is\n"
        "nothing to run on the desktop; run scripts/test to exercise what exists.");
    return 0;
}
