#pragma once

#include <functional>

namespace quorvane {

// How the process asks to quit: the entry point installs its request, which goes through the termination
// delegate (flush, then exit). Main thread.
void setQuitApplicationRequest(std::function<void()> request);

// Asks the application to terminate, as the board's quit button and the settings help menu do. Without
// an installed request, Qt's event loop is asked to quit.
void quitApplication();

}  // namespace quorvane
