#pragma once

#include "platform/XdgPaths.h"

namespace quorvane {

// Whether a test host runs the process: the environment holds "XCTestConfigurationFilePath" or
// "XCTestBundlePath" (any value). Under a test host the application builds no runtime.
bool isRunningTests(const EnvironmentLookup& environment);

}  // namespace quorvane
