/*
 * Asks the given lookup for two environment variables, either of which is enough.
 */
#include "app/TestHostDetection.h"

namespace quorvane {

bool isRunningTests(const EnvironmentLookup& environment) {
    return environment("XCTestConfigurationFilePath").has_value() ||
           environment("XCTestBundlePath").has_value();
}

}  // namespace quorvane
