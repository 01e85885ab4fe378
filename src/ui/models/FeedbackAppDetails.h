#pragma once

#include <optional>
#include <string>

namespace quorvane {

// The application and operating-system versions that may go with a feedback message.
struct FeedbackAppDetails {
    std::optional<std::string> appVersion;
    std::optional<std::string> osVersion;

    // "1.4 (87)" from short version 1.4 and build 87; the short version alone when the build is missing or
    // repeats it; no app version without a short version.
    static FeedbackAppDetails make(const std::optional<std::string>& shortVersion,
                                   const std::optional<std::string>& build,
                                   std::optional<std::string> osVersion);

    // "Quorvane <appVersion>" over the OS version, each line only when present.
    std::string summary() const;

    friend bool operator==(const FeedbackAppDetails&, const FeedbackAppDetails&) = default;
};

}  // namespace quorvane
