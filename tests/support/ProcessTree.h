#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/ProcessState.h"

namespace quorvane::testing {

// One process as /proc/<pid>/stat has it.
struct ProcessEntry {
    pid_t pid = 0;
    char state = 0;  // 'Z': ended, not yet reaped
    pid_t parent = 0;
    pid_t group = 0;
    bool operator==(const ProcessEntry&) const = default;
};

// A small file of /proc read whole; empty when the process is gone.
inline std::string procFile(pid_t pid, const char* name) {
    const int file = ::open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return {};
    std::string text;
    char buffer[1024];
    ssize_t count = 0;
    while ((count = ::read(file, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(file);
    return text;
}

// Every process of the system, as far as this process may see them.
inline std::vector<ProcessEntry> processes() {
    std::vector<ProcessEntry> result;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return result;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const std::string stat = procFile(static_cast<pid_t>(pid), "stat");
        const std::string_view fields = statFieldsAfterName(stat);
        if (fields.empty()) continue;
        ProcessEntry process{static_cast<pid_t>(pid), fields.front()};
        // The state letter, then the parent and the process group; the text ends in a newline.
        process.parent = static_cast<pid_t>(std::strtol(fields.data() + 1, &end, 10));
        process.group = static_cast<pid_t>(std::strtol(end, nullptr, 10));
        result.push_back(process);
    }
    ::closedir(proc);
    return result;
}

// The processes below `root` that have not ended: its children, theirs, and so on.
inline std::vector<ProcessEntry> runningDescendantsOf(pid_t root) {
    const std::vector<ProcessEntry> all = processes();
    std::vector<pid_t> parents{root};
    std::vector<ProcessEntry> result;
    for (std::size_t next = 0; next < parents.size(); ++next)
        for (const ProcessEntry& process : all)
            if (process.parent == parents[next]) {
                parents.push_back(process.pid);
                if (process.state != 'Z') result.push_back(process);
            }
    return result;
}

// The command line of a process, its arguments separated by spaces; empty when it is gone.
inline std::string commandLine(pid_t pid) {
    std::string text = procFile(pid, "cmdline");
    while (!text.empty() && text.back() == '\0') text.pop_back();
    for (char& c : text)
        if (c == '\0') c = ' ';
    return text;
}

}  // namespace quorvane::testing
