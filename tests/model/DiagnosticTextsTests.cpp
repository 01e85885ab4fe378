/*
 * Checks the texts that diagnostics may contain without giving away private data. An error is
 * reduced to a domain name and a code, and the domain is replaced when it holds unexpected
 * characters. A window title is passed on unchanged, replaced by a fixed text when it is blank, or
 * hidden when it looks like a path or contains the document's name or an identifier. Percent
 * decoding supports the title check, since an escaped slash or identifier must be noticed as well.
 */
#include "model/DiagnosticTexts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <system_error>

namespace quorvane {
namespace {

TEST(DiagnosticErrorTextTest, NamesOnlyASafeDomainAndTheCode) {
    // Letters, digits, dots, underscores and hyphens pass in a domain. One space, colon, slash,
    // line break or non-ASCII letter replaces the whole domain, as does an empty one, but the code
    // is kept in each case.
    const struct {
        std::string domain;
        std::int64_t code;
        std::string expected;
    } cases[] = {
        {"NSCocoaErrorDomain", 4, "NSCocoaErrorDomain, code 4"},
        {"com.ulvek.quorvane.store_error-1", -25204, "com.ulvek.quorvane.store_error-1, code -25204"},
        {"Bad domain", 7, "System error, code 7"},
        {"a:b", 1, "System error, code 1"},
        {"a/b", 1, "System error, code 1"},
        {"Dömain", 1, "System error, code 1"},
        {"", 0, "System error, code 0"},
        {"line\n", 2, "System error, code 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(diagnosticErrorText(DiagnosticErrorIdentity{c.domain, c.code}), c.expected) << c.domain;
}

TEST(DiagnosticErrorTextTest, StandardErrorCodesUseTheirCategoryName) {
    // The number behind EACCES belongs to the platform, so the expected text is built from the
    // macro.
    EXPECT_EQ(diagnosticErrorText(std::make_error_code(std::errc::permission_denied)),
              "generic, code " + std::to_string(EACCES));
}

TEST(PrivacySafeWindowTitleTest, HidesPathsAndPrivateIdentifiers) {
    using Text = std::optional<std::string>;
    // Containment runs one way: the title is searched for the document and identifier, so "Letter"
    // stays although the file URL ends with it. Empty search texts have to be skipped, because an
    // empty string is contained in any title.
    const struct {
        const char* name;
        Text title;
        Text document;
        Text identifier;
        std::string expected;
    } cases[] = {
        {"absent", std::nullopt, "x", "y", "Untitled window"},
        {"empty", "", std::nullopt, std::nullopt, "Untitled window"},
        {"blanks and a newline", " \n\u3000", std::nullopt, std::nullopt, "Untitled window"},
        {"plain title kept with its blanks", "  Quarterly report ", std::nullopt, std::nullopt,
         "  Quarterly report "},
        {"slash", "notes/today", std::nullopt, std::nullopt, "Window title hidden for privacy"},
        {"backslash", "C:\\temp", std::nullopt, std::nullopt, "Window title hidden for privacy"},
        {"escaped slash", "notes%2Ftoday", std::nullopt, std::nullopt, "Window title hidden for privacy"},
        {"percentage is not an escape", "Growth 100% done", std::nullopt, std::nullopt, "Growth 100% done"},
        {"escape that is not UTF-8 stays as typed", "Draft %FF", std::nullopt, std::nullopt, "Draft %FF"},
        {"identifier in another case", "Editor — MAIN-WINDOW", std::nullopt, "main-window",
         "Window title hidden for privacy"},
        {"escaped identifier", "Editor main window", std::nullopt, "main%20window",
         "Window title hidden for privacy"},
        {"document name inside the title", "report.txt — Edited", "report.txt", std::nullopt,
         "Window title hidden for privacy"},
        {"empty document and identifier never hide", "Inbox", "", "", "Inbox"},
        {"blank identifier is not empty", "Inbox", std::nullopt, " ", "Inbox"},
        {"whole file URL only when contained", "Letter", "file:///Users/a/Letter", std::nullopt, "Letter"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(privacySafeWindowTitle(c.title, c.document, c.identifier), c.expected) << c.name;
}

TEST(PercentDecodedTest, RejectsBrokenEscapes) {
    EXPECT_EQ(percentDecoded("a%20b%C3%A9"), "a bé");
    // One broken escape makes the whole result empty instead of returning the part decoded so far.
    EXPECT_EQ(percentDecoded("100%"), std::nullopt);
    EXPECT_EQ(percentDecoded("%4"), std::nullopt);
    EXPECT_EQ(percentDecoded("%zz"), std::nullopt);
    EXPECT_EQ(percentDecoded("%C3"), std::nullopt);  // a lone lead byte
}

}  // namespace
}  // namespace quorvane
