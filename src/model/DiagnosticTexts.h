#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// The two texts through which errors and other applications' window titles reach logs and the user.
namespace quorvane {

// What every error of the system or the platform offers for diagnostics: a domain and a code.
struct DiagnosticErrorIdentity {
    std::string domain;
    std::int64_t code = 0;

    friend bool operator==(const DiagnosticErrorIdentity&, const DiagnosticErrorIdentity&) = default;
};

// The domain when it consists only of ASCII letters, digits, '.', '_' and '-' (and is not empty), else
// "System error"; then ", code " and the code. Nothing else of the error enters the text.
std::string diagnosticErrorText(const DiagnosticErrorIdentity& error);
// A standard error code: its category's name is the domain.
std::string diagnosticErrorText(const std::error_code& error);

// The title of another application's window in a form safe to log, keep or show: "Untitled window"
// when it is absent or blank; "Window title hidden for privacy" when it (percent-decoded) holds a path
// separator or contains, ignoring case, the decoded document or accessibility identifier; otherwise the
// title exactly as given.
std::string privacySafeWindowTitle(const std::optional<std::string>& title,
                                   const std::optional<std::string>& document,
                                   const std::optional<std::string>& accessibilityIdentifier);

// URL percent-decoding into UTF-8; absent when a '%' is not followed by two hexadecimal digits or the
// decoded bytes are not valid UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace quorvane
