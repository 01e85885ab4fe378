#pragma once

// What a running process costs, read from /proc as an outside observer: the benchmarks of the executable.
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::bench {

// User and system time of every thread of a process, and its resident memory.
struct ProcessUsage {
    double cpuMs = 0;
    double residentKiB = 0;
};

// None once the process is gone.
inline std::optional<ProcessUsage> processUsage(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold blanks: the fields count from its end.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> values;
    for (std::string value; fields >> value;) values.push_back(value);
    // utime and stime are fields 14 and 15, rss 24: 3rd is the state, so indexes 11, 12 and 21 here.
    if (values.size() < 22) return std::nullopt;
    const double tick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
    return ProcessUsage{(std::stod(values[11]) + std::stod(values[12])) * tick, std::stod(values[21]) * page};
}

}  // namespace quorvane::bench
