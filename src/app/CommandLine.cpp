/*
 * Decides from the arguments what the executable is to do and builds the texts for it. A refused
 * choice carries the argument that commandLineRefusal quotes; there escapedArgument walks the
 * bytes and asks wellFormedSequenceLength whether a non-ASCII byte starts real text. The functions
 * only return values: printing and exiting are left to the caller.
 */
#include "app/CommandLine.h"

#include <cstddef>
#include <string_view>

namespace quorvane {
namespace {

// Writes the lowest `digits` hex digits from the highest down and keeps leading zeros: 0x1B with
// two digits shifts by 4, then by 0, and gives "1b".
void appendCommandLineHex(std::string& text, std::string_view escape, unsigned value, int digits) {
    constexpr std::string_view hex = "0123456789abcdef";
    text += escape;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += hex[(value >> shift) & 0xF];
}

// The length of the well-formed UTF-8 sequence of two to four bytes at `at`, or 0 (overlong forms,
// surrogates and scalars above U+10FFFF are not well formed).
std::size_t wellFormedSequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // 0xC0 and 0xC1 could only start overlong forms, so the two-byte leads begin at 0xC2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
        // would be a surrogate.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, so the bytes read after it are inside `text`.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = at + 2; i < at + length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

std::string escapedArgument(std::string_view argument) {
    std::string text;
    for (std::size_t i = 0; i < argument.size();) {
        const auto c = static_cast<unsigned char>(argument[i]);
        if (c < 0x80) {
            if (c == '\\') {
                text += "\\\\";
            } else if (c == '\n') {
                text += "\\n";
            } else if (c == '\r') {
                text += "\\r";
            } else if (c == '\t') {
                text += "\\t";
            } else if (c < 0x20 || c == 0x7F) {
                appendCommandLineHex(text, "\\x", c, 2);
            } else {
                text += argument[i];
            }
            ++i;
            continue;
        }
        const std::size_t length = wellFormedSequenceLength(argument, i);
        if (length == 0) {
            appendCommandLineHex(text, "\\x", c, 2);
            // Only the stray byte is passed, so text right after it is still read: 0xE2 followed
            // by "a" gives "\xe2a".
            ++i;
        } else if (c == 0xC2 && static_cast<unsigned char>(argument[i + 1]) <= 0x9F) {
            appendCommandLineHex(text, "\\u", static_cast<unsigned char>(argument[i + 1]), 4);
            i += length;
        } else {
            text.append(argument, i, length);
            i += length;
        }
    }
    return text;
}

}  // namespace

CommandLineChoice chooseFromCommandLine(const std::vector<std::string>& arguments) {
    // The first argument settles the choice; without arguments the default, `run`, is returned.
    for (const std::string& argument : arguments) {
        if (argument == "--help" || argument == "-h") return {CommandLineChoice::Action::help, {}};
        if (argument == "--version") return {CommandLineChoice::Action::version, {}};
        return {CommandLineChoice::Action::refuse, argument};
    }
    return {};
}

std::string commandLineRefusal(const std::string& argument) {
    return "quorvane: unknown option " + escapedArgument(argument) + "\n";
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
