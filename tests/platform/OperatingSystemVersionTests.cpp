/*
 * Checks how os-release text becomes a display name, and that a PRETTY_NAME that is absent, blank
 * or commented out gives none.
 */
#include <gtest/gtest.h>

#include "platform/linux/OperatingSystemVersion.h"

// The running system's name for the feedback details, from os-release text.
namespace quorvane {
namespace {

TEST(OperatingSystemVersionTest, PrettyNameFromOsReleaseText) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Arch Linux'", "Arch Linux"},
        {"PRETTY_NAME=Gentoo", "Gentoo"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"", "Say \"hi\""},
        {"NAME=Debian\n", std::nullopt},
        {"PRETTY_NAME=\"\"\n", std::nullopt},
        {"# PRETTY_NAME=\"commented\"\n", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(osReleasePrettyName(text), expected);
    }
    // Reads the machine the test runs on, whose name can't be known here, so only the presence of
    // some text is checked.
    EXPECT_FALSE(currentOperatingSystemVersion().empty());
}

}  // namespace
}  // namespace quorvane
