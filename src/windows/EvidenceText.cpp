/*
 * Builds the short text fragments that describe steps and their durations, with every duration
 * going through `evidenceMilliseconds` so that all share one format.
 */
#include "windows/EvidenceText.h"

#include "model/LocalizedText.h"
#include "platform/AXError.h"

namespace quorvane {

std::string evidenceMilliseconds(double milliseconds) {
    return localizedDecimal(milliseconds, 1) + " ms";
}

std::string evidenceStepSummary(std::string_view name, std::string_view message,
                                std::optional<int> axErrorCode, double elapsedMilliseconds) {
    return std::string(name) + ": " + std::string(message) + ", " + statusText(axErrorCode) + ", " +
           evidenceMilliseconds(elapsedMilliseconds);
}

// Each part brings its own trailing separator, so "a" and "b" give "a · b · " before the duration,
// and an empty list gives the duration alone.
std::string evidenceSummary(std::initializer_list<std::string_view> parts, double elapsedMilliseconds) {
    std::string text;
    for (const std::string_view part : parts) {
        text += part;
        text += " · ";
    }
    return text + evidenceMilliseconds(elapsedMilliseconds);
}

}  // namespace quorvane
