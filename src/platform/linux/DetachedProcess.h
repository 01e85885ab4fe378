#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The result of starting a process: its pid, or the operating system's error number.
struct ProcessStart {
    std::int32_t pid = 0;
    int error = 0;  // 0 on success

    bool started() const { return error == 0; }

    friend bool operator==(const ProcessStart&, const ProcessStart&) = default;
};

// The program an argument vector's first element names: itself when it holds a '/', else the first
// executable file of that name in `searchPath` (a PATH value). None when there is no such file.
std::optional<std::filesystem::path> findProgram(const std::string& name, const std::string& searchPath);

// Starts a program with exactly these arguments and environment ("NAME=value" strings), in a session of
// its own and not as a child of this process, so it outlives it and is never waited for. No shell is
// involved. Standard input is /dev/null; output goes where this process's goes. `program` is a path
// (see findProgram); with a working folder the process starts there. Reports the error of the exec or of
// changing folder when the program could not be started. Any thread.
ProcessStart startDetachedProcess(const std::filesystem::path& program,
                                  const std::vector<std::string>& arguments,
                                  const std::vector<std::string>& environment,
                                  const std::optional<std::filesystem::path>& workingFolder);

}  // namespace quorvane
