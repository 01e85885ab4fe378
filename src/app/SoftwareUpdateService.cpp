/*
 * Decides whether a build gets an update service: the feed address and the public key are checked
 * as text, and the framework factory is called only when both pass. The checks look at form alone;
 * nothing is decoded or connected to.
 */
#include "app/SoftwareUpdateService.h"

#include <algorithm>

namespace quorvane {
namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBase64Character(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '/';
}

}  // namespace

bool isUsableUpdateFeedAddress(std::string_view address) {
    // Only what the checks need of a URL: "scheme://authority…" with nothing blank or a control character.
    if (std::ranges::any_of(address,
                            [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
        return false;
    const auto separator = address.find("://");
    // The comparison is exact, so a scheme in capitals is refused as well.
    if (separator == std::string_view::npos || address.substr(0, separator) != "https") return false;
    const std::string_view rest = address.substr(separator + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;  // a user name or password
    std::string_view host = authority;
    if (host.starts_with('[')) {
        // An IPv6 host keeps its brackets: "[::1]:8443" splits into "[::1]" and ":8443". Without
        // the closing bracket the host is empty and the port check below meets "[", which it
        // refuses.
        host = host.substr(0, host.find(']') == std::string_view::npos ? 0 : host.find(']') + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    const std::string_view port = authority.substr(host.size());
    // What follows the host must be a colon and digits; a colon alone passes, since no character
    // then fails the test.
    if (!port.empty() && (port.front() != ':' || !std::ranges::all_of(port.substr(1), isAsciiDigit)))
        return false;
    return !host.empty() && host != "[]";
}

bool isUsableUpdatePublicKey(std::string_view key) {
    // 32 bytes are 44 characters in standard Base64: 43 of the alphabet and one "=".
    if (key.size() != 44 || key.back() != '=') return false;
    // This also refuses a second "=" at the end, which would mean 31 bytes.
    return std::ranges::all_of(key.substr(0, 43), isBase64Character);
}

std::shared_ptr<AppUpdating> makeSoftwareUpdateService(const BuildInfo& info,
                                                       const UpdateFrameworkFactory& framework) {
    if (!info.updateFeedAddress || !isUsableUpdateFeedAddress(*info.updateFeedAddress)) return nullptr;
    if (!info.updateFeedPublicKey || !isUsableUpdatePublicKey(*info.updateFeedPublicKey)) return nullptr;
    // Calling an empty std::function would throw, so a missing framework is answered with none.
    if (!framework) return nullptr;
    return framework(*info.updateFeedAddress, *info.updateFeedPublicKey);
}

}  // namespace quorvane
