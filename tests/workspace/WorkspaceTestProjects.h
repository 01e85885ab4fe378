#pragma once

#include "model/ProjectID.h"

// The projects the workspace tests name, shared so that test files can share a translation unit.
namespace quorvane::testing {

inline const ProjectID school{"school"};
inline const ProjectID development{"development"};
inline const ProjectID personal{"personal"};

}  // namespace quorvane::testing
