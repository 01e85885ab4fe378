#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/XdgPaths.h"

namespace quorvane {

// "<data folder>/last-fatal-reason.txt": the reason of the last fatal stop, shown by the crash notice.
std::filesystem::path lastFatalReasonFile(const XdgPaths& paths);

// Writes the first 300 characters of `reason` to `file` atomically with mode 0600, creating missing
// folders (mode 0700) first. Never fails outwardly: the caller is about to stop the process.
void recordLastFatalReason(std::string_view reason, const std::filesystem::path& file);

// The store's fatal stop: logs the reason at fault level under "persistence", records "Workspace
// invariant: " and the reason in `file`, and aborts the process.
[[noreturn]] void stopForBrokenWorkspaceInvariant(const std::string& reason,
                                                  const std::filesystem::path& file);

}  // namespace quorvane
