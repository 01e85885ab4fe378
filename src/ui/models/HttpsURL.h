#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The parts of an absolute URL with an authority ("scheme://user:password@host:port/path?query").
struct HttpsURL {
    std::string scheme;
    bool hasUserInfo = false;
    std::string host;  // lower case; an IPv6 address keeps its brackets
    std::optional<int> port;
    std::string path;
    std::optional<std::string> query;

    // None for text that is not such a URL (no scheme, no "//", a bad port, spaces or controls).
    static std::optional<HttpsURL> parse(std::string_view text);

    // `path` with `component` appended behind a single slash.
    HttpsURL appendingPathComponent(std::string_view component) const;

    std::string text() const;

    friend bool operator==(const HttpsURL&, const HttpsURL&) = default;
};

}  // namespace quorvane
