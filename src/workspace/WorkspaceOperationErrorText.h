#pragma once

#include <optional>
#include <string>

#include "workspace/WorkspaceModels.h"

namespace quorvane {

// The user-readable description of a failed workspace operation; none for the errors that carry no text
// of their own (the controller's own refusals and the store's), whose callers say what failed.
std::optional<std::string> localizedDescription(const WorkspaceOperationError& error);

}  // namespace quorvane
