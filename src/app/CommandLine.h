#pragma once

#include <string>
#include <vector>

#include "app/BuildInfo.h"

namespace quorvane {

// What the arguments of the executable ask for. Only "--help" ("-h") and "--version" are known; any other
// argument is refused, so that a mistyped option never starts the program.
struct CommandLineChoice {
    enum class Action { run, help, version, refuse };

    Action action = Action::run;
    std::string refusedArgument;  // the first argument that is not known, for `refuse`

    friend bool operator==(const CommandLineChoice&, const CommandLineChoice&) = default;
};

// The arguments after the program's name.
CommandLineChoice chooseFromCommandLine(const std::vector<std::string>& arguments);

// "quorvane: unknown option <argument>" and a newline. The argument is shown escaped wherever it could
// steer a terminal or is not text: "\\" for a backslash, "\n", "\r" and "\t", "\xNN" for the other C0
// controls, DEL and every byte that is not part of valid UTF-8, "\u0080" to "\u009f" for the C1 controls.
std::string commandLineRefusal(const std::string& argument);

// "Usage: quorvane [--help] [--version]" and what each option does, ending in a newline.
std::string commandLineUsage();

// "Quorvane <version> (<build>)" and a newline.
std::string commandLineVersion(const BuildInfo& info);

}  // namespace quorvane
