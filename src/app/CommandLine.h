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

// "Usage: quorvane [--help] [--version]" and what each option does, ending in a newline.
std::string commandLineUsage();

// "Quorvane <version> (<build>)" and a newline.
std::string commandLineVersion(const BuildInfo& info);

}  // namespace quorvane
