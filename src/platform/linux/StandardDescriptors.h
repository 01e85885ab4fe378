#pragma once

namespace quorvane {

// Opens /dev/null on whichever of standard input, output and error is closed, as some launchers start a
// program. Without it the next file or connection opened takes that number, and a log line or a library's
// message meant for standard error is written into it.
void openClosedStandardDescriptors();

}  // namespace quorvane
