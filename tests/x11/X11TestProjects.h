#pragma once

#include "model/ProjectID.h"

// The projects the X tests name, shared so that test files can share a translation unit.
namespace quorvane::x11test {

inline const ProjectID school{"school"};
inline const ProjectID development{"development"};
inline const ProjectID personal{"personal"};

}  // namespace quorvane::x11test
