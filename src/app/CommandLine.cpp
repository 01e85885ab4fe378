#include "app/CommandLine.h"

namespace quorvane {

CommandLineChoice chooseFromCommandLine(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") return {CommandLineChoice::Action::help, {}};
        if (argument == "--version") return {CommandLineChoice::Action::version, {}};
        return {CommandLineChoice::Action::refuse, argument};
    }
    return {};
}

std::string commandLineUsage() {
    return "Usage: quorvane [--help] [--version]\n"
           "Groups the windows of your applications into projects and switches between them.\n"
           "\n"
           "  -h, --help  print this help and exit\n"
           "  --version   print the version and exit\n";
}

std::string commandLineVersion(const BuildInfo& info) {
    const AppVersion version = appVersionFromBuildInfo(info);
    return "Quorvane " + version.version + " (" + version.build + ")\n";
}

}  // namespace quorvane
