/*
 * Turns a project's layout settings into editable text and back. A draft is built from a
 * configuration, changed field by field, and converted by configuration() or
 * sliderConfiguration(), which return either a fully validated configuration or an error. Both
 * take a base that supplies whatever the draft does not hold. When the saved settings change while
 * a draft is open, rebase() merges the new values into the fields that were not edited. Numbers
 * are written and read without regard to the user's locale, so text from layoutNumberText can be
 * parsed again.
 */
#include "model/ProjectLayoutDraft.h"

#include <locale.h>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>

#include "model/UnicodeText.h"

namespace quorvane {
namespace {

WorkspaceValidationError invalidLayout() {
    return WorkspaceValidationError{WorkspaceValidationError::Kind::invalidLayoutConfiguration};
}

// The C locale, so that a user's locale never changes the decimal separator.
locale_t cLocale() {
    // Created once on first use and shared by all later calls, so it must not be freed by a
    // caller.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

// The space after the comma is for reading only; splitIdentifiers trims it off again.
std::string joined(const std::vector<std::string>& identifiers) {
    std::string text;
    for (const std::string& identifier : identifiers) {
        if (!text.empty()) text += ", ";
        text += identifier;
    }
    return text;
}

// Splits at commas and line breaks, trims each piece and drops empty ones. "a, b,,\nc" gives a, b
// and c. Repeated identifiers are kept and left for validate() to reject.
std::vector<std::string> splitIdentifiers(std::string_view text) {
    std::vector<std::string> identifiers;
    std::size_t start = 0;
    // The test is <= because a trailing separator puts start exactly at the end, where substr
    // still returns an empty piece. Empty text likewise runs through once and gives an empty list.
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(",\n", start);
        const std::string_view piece = trimmingWhitespaceAndNewlines(
            text.substr(start, end == std::string_view::npos ? end : end - start));
        if (!piece.empty()) identifiers.emplace_back(piece);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return identifiers;
}

}  // namespace

Expected<double, WorkspaceValidationError> parseLayoutNumber(std::string_view text, double lowest,
                                                             double highest) {
    // strtod_l needs a terminating null, which a string_view does not guarantee, hence the copy.
    const std::string trimmed(trimmingWhitespaceAndNewlines(text));
    // Empty text must be caught here. strtod_l would consume nothing, end would equal both the
    // start and the end of the text, and the result would pass as 0 wherever the range allows it.
    if (trimmed.empty()) return Unexpected{invalidLayout()};
    char* end = nullptr;
    const double value = strtod_l(trimmed.c_str(), &end, cLocale());
    // Anything left over makes the text invalid: "0,5" stops at the comma and "12 px" at the
    // space.
    if (end != trimmed.c_str() + trimmed.size()) return Unexpected{invalidLayout()};
    // strtod_l also accepts "nan" and "inf". NaN is neither below the lowest nor above the highest
    // value, so only the isfinite test stops it.
    if (!std::isfinite(value) || value < lowest || value > highest) return Unexpected{invalidLayout()};
    return value;
}

std::string layoutNumberText(double value) {
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(value);
    // Zero is excluded explicitly, since its magnitude is below 0.0001 and it would otherwise come
    // out in exponent form. Sending very small and very large values to the exponent form also
    // keeps the fixed form short enough for the buffer.
    const bool exponent = std::isfinite(value) && value != 0 && (magnitude < 0.0001 || magnitude >= 1e16);
    const auto format = exponent ? std::chars_format::scientific : std::chars_format::fixed;
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format);
    std::string text(buffer.data(), written.ptr);
    // to_chars writes 10 as "10", which becomes "10.0" here. Exponent forms such as "5e-05" and
    // non-finite values stay as they are.
    if (!exponent && std::isfinite(value) && text.find('.') == std::string::npos) text += ".0";
    return text;
}

ProjectLayoutDraft::ProjectLayoutDraft(const ProjectLayoutConfiguration& configuration)
    : preset(configuration.preset),
      primaryApplication(configuration.primaryApplicationBundleIdentifier.value_or("")),
      ratio(layoutNumberText(configuration.ratio)),
      innerGap(layoutNumberText(configuration.innerGap)),
      top(layoutNumberText(configuration.outerMargins.top)),
      right(layoutNumberText(configuration.outerMargins.right)),
      bottom(layoutNumberText(configuration.outerMargins.bottom)),
      left(layoutNumberText(configuration.outerMargins.left)),
      floatingApplications(joined(configuration.floatingApplicationBundleIdentifiers)),
      tileNewWindows(configuration.tileNewWindows) {}

Expected<ProjectLayoutConfiguration, WorkspaceValidationError> ProjectLayoutDraft::configuration(
    const ProjectLayoutConfiguration& base) const {
    // Starting from a copy of the base carries over the project, the member order and the manual
    // order flag. The base itself stays unchanged when a later field fails.
    ProjectLayoutConfiguration result = base;
    const std::string_view primary = trimmingWhitespaceAndNewlines(primaryApplication);
    result.primaryApplicationBundleIdentifier =
        primary.empty() ? std::nullopt : std::optional<std::string>(primary);

    // The first failing field ends the parse; the error does not name it.
    const auto parsedRatio = parseLayoutNumber(ratio, 0.2, 0.8);
    if (!parsedRatio) return Unexpected{parsedRatio.error()};
    result.ratio = *parsedRatio;
    // Pairs each distance text with its place in the result, so that all five share one parse and
    // one range. The pointers refer to the local result and to this draft.
    const std::array<std::pair<const std::string*, double*>, 5> distances{{
        {&innerGap, &result.innerGap},
        {&top, &result.outerMargins.top},
        {&right, &result.outerMargins.right},
        {&bottom, &result.outerMargins.bottom},
        {&left, &result.outerMargins.left},
    }};
    for (const auto& [text, field] : distances) {
        const auto parsed = parseLayoutNumber(*text, 0, 200);
        if (!parsed) return Unexpected{parsed.error()};
        *field = *parsed;
    }

    result.preset = preset;
    result.floatingApplicationBundleIdentifiers = splitIdentifiers(floatingApplications);
    result.tileNewWindows = tileNewWindows;
    // The numbers have already been checked against the same limits; this call is what catches
    // unstable or repeated application identifiers.
    if (auto invalid = result.validate()) return Unexpected{*invalid};
    return result;
}

Expected<ProjectLayoutConfiguration, WorkspaceValidationError> ProjectLayoutDraft::sliderConfiguration(
    const ProjectLayoutConfiguration& base) const {
    // The fresh draft takes its preset, applications and tiling choice from the base. A half-typed
    // application identifier in this draft therefore neither blocks a slider change nor gets saved
    // with it.
    ProjectLayoutDraft fresh(base);
    fresh.ratio = ratio;
    fresh.innerGap = innerGap;
    fresh.top = top;
    fresh.right = right;
    fresh.bottom = bottom;
    fresh.left = left;
    return fresh.configuration(base);
}

void ProjectLayoutDraft::rebase(const ProjectLayoutConfiguration& old,
                                const ProjectLayoutConfiguration& fresh) {
    // Both configurations are turned into drafts first, so that old and new values are compared in
    // the same text form the user sees.
    const ProjectLayoutDraft before(old);
    const ProjectLayoutDraft after(fresh);
    auto follow = [](auto& field, const auto& previous, const auto& next) {
        // A field counts as edited only if its text differs from the old one. If the saved ratio
        // goes from 0.6 to 0.7, a field showing "0.6" becomes "0.7", while "0.60" is kept. A field
        // changed and then set back to the old text follows the new value.
        if (field == previous) field = next;
    };
    follow(ratio, before.ratio, after.ratio);
    follow(innerGap, before.innerGap, after.innerGap);
    follow(top, before.top, after.top);
    follow(right, before.right, after.right);
    follow(bottom, before.bottom, after.bottom);
    follow(left, before.left, after.left);
    follow(primaryApplication, before.primaryApplication, after.primaryApplication);
    follow(floatingApplications, before.floatingApplications, after.floatingApplications);
    follow(preset, before.preset, after.preset);
    follow(tileNewWindows, before.tileNewWindows, after.tileNewWindows);
}

}  // namespace quorvane
