#pragma once

namespace quorvane {

// The process: Qt on the X server, one instance per user session, the runtime built and started, and
// every quit (SIGTERM, SIGINT, the session's end) through the termination delegate. Returns the exit
// status.
int runQuorvaneApplication(int argc, char** argv);

}  // namespace quorvane
