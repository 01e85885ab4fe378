/*
 * Turns each desktop read failure into a fixed English sentence.
 */
#include "platform/DesktopReadError.h"

namespace quorvane {

std::string_view message(DesktopReadError error) {
    switch (error) {
        case DesktopReadError::noAnswer:
            return "The window system did not answer in time.";
        case DesktopReadError::connectionLost:
            return "The connection to the window system is lost.";
    }
    // Reached only by a value outside the enumerators, which reads as no answer.
    return "The window system did not answer in time.";
}

}  // namespace quorvane
