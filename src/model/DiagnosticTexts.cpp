/*
 * Reduces error identities and window titles to text for logs and the user. Error domains pass a
 * character whitelist or are replaced whole. Titles are compared in percent-decoded form, with
 * document and identifier decoded the same way, so an encoded path separator is caught as well as
 * a plain one; a title that passes is returned undecoded.
 */
#include "model/DiagnosticTexts.h"

#include <unicode/utf8.h>

#include <algorithm>

#include "model/LocalizedText.h"
#include "model/UnicodeText.h"

namespace quorvane {
namespace {

constexpr std::string_view kUntitledWindow = "Untitled window";
constexpr std::string_view kHiddenTitle = "Window title hidden for privacy";

bool isDomainCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// U8_NEXT advances offset past one sequence and sets c negative when it is ill-formed, so the loop
// ends at the first bad sequence.
bool isValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t offset = 0; offset < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) return false;
    }
    return true;
}

// Titles such as "50% off" are not percent-encoded; decoding fails on them and the raw text is
// compared instead.
std::string decodedOrUnchanged(const std::string& text) {
    return percentDecoded(text).value_or(text);
}

}  // namespace

std::string diagnosticErrorText(const DiagnosticErrorIdentity& error) {
    const bool usable = !error.domain.empty() && std::ranges::all_of(error.domain, isDomainCharacter);
    return (usable ? error.domain : std::string("System error")) + ", code " + std::to_string(error.code);
}

std::string diagnosticErrorText(const std::error_code& error) {
    return diagnosticErrorText({error.category().name(), error.value()});
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must lie inside the text: "a%2" has i = 1 and size 3, so 3 >= 3 gives
        // absent.
        if (i + 2 >= text.size()) return std::nullopt;
        const auto high = hexDigit(text[i + 1]);
        const auto low = hexDigit(text[i + 2]);
        if (!high || !low) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, which is '/'.
        decoded += static_cast<char>(*high * 16 + *low);
        i += 2;
    }
    // Checked only after the loop because one character may span several escapes, as in "%C3%A9".
    if (!isValidUtf8(decoded)) return std::nullopt;
    return decoded;
}

std::string privacySafeWindowTitle(const std::optional<std::string>& title,
                                   const std::optional<std::string>& document,
                                   const std::optional<std::string>& accessibilityIdentifier) {
    if (!title || isBlank(*title)) return std::string(kUntitledWindow);
    const std::string decodedTitle = decodedOrUnchanged(*title);
    if (decodedTitle.find_first_of("/\\") != std::string::npos) return std::string(kHiddenTitle);
    for (const auto* privateText : {&document, &accessibilityIdentifier}) {
        if (!*privateText || (*privateText)->empty()) continue;
        if (localizedCaseInsensitiveContains(decodedTitle, decodedOrUnchanged(**privateText)))
            return std::string(kHiddenTitle);
    }
    return *title;
}

}  // namespace quorvane
