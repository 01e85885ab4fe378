#pragma once

#include <string>

#include "workspace/WorkspaceModels.h"

namespace quorvane {

// The one-line text the board shows for a failed operation: the fixed text of a display control's
// refusal, else the shared diagnostic text of the error.
std::string boardOperationErrorText(const WorkspaceOperationError& error);

}  // namespace quorvane
