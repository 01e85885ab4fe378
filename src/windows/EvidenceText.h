#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The texts that window control and visibility records share.
namespace quorvane {

// The value with one fraction digit in the user's current locale, then " ms".
std::string evidenceMilliseconds(double milliseconds);

// name: message, the status in words with its code ("timed out (-25204)", "no error"), elapsed ms.
std::string evidenceStepSummary(std::string_view name, std::string_view message,
                                std::optional<int> axErrorCode, double elapsedMilliseconds);

// The parts joined by " · ", then the elapsed ms.
std::string evidenceSummary(std::initializer_list<std::string_view> parts, double elapsedMilliseconds);

}  // namespace quorvane
