#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/ProjectLayoutConfiguration.h"
#include "model/WorkspaceValidationError.h"
#include "platform/Expected.h"

namespace quorvane {

// The editable text form of one project's layout settings. Only `configuration` and `sliderConfiguration`
// parse and validate the texts, so every save goes through them.
struct ProjectLayoutDraft {
    LayoutPreset preset = LayoutPreset::masterAndStack;
    // Empty for none.
    std::string primaryApplication;
    std::string ratio;
    std::string innerGap;
    std::string top;
    std::string right;
    std::string bottom;
    std::string left;
    // Identifiers separated by commas or line breaks.
    std::string floatingApplications;
    bool tileNewWindows = false;

    ProjectLayoutDraft() = default;
    explicit ProjectLayoutDraft(const ProjectLayoutConfiguration& configuration);

    // The configuration the draft describes on top of `base`: project, member order and manual order flag
    // stay the base's.
    Expected<ProjectLayoutConfiguration, WorkspaceValidationError> configuration(
        const ProjectLayoutConfiguration& base) const;
    // `base` with only the ratio, the inner gap and the four margins taken from the draft.
    Expected<ProjectLayoutConfiguration, WorkspaceValidationError> sliderConfiguration(
        const ProjectLayoutConfiguration& base) const;
    // Follows a change of the saved configuration: each field the user left as `old` had it takes the new
    // value; edited fields keep the user's text.
    void rebase(const ProjectLayoutConfiguration& old, const ProjectLayoutConfiguration& fresh);

    // Texts compare as texts: "0.50" and "0.5" differ.
    friend bool operator==(const ProjectLayoutDraft&, const ProjectLayoutDraft&) = default;
};

// The number written in `text` (trimmed, C notation, wholly consumed, finite, within both inclusive bounds),
// else invalidLayoutConfiguration.
Expected<double, WorkspaceValidationError> parseLayoutNumber(std::string_view text, double lowest,
                                                             double highest);

// The shortest text that reads back as `value`: one decimal zero on whole numbers, exponent form below
// 0.0001 in magnitude ("0.6", "12.0", "0.0", "1e-05").
std::string layoutNumberText(double value);

}  // namespace quorvane
