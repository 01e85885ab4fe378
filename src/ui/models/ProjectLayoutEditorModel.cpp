/*
 * Keeps an editable draft beside the saved layout configuration and answers questions about
 * unsaved work by comparing the two. A slider write formats its number into the draft, hands the
 * whole draft to `onAdjust` and then reports through `onChange`. The other edits change the draft
 * and report it, and reach the owner only when `saveChanges` passes the draft to `onApply`. The
 * saved side moves only through `setConfiguration`, so a saved draft counts as changed until the
 * owner passes the new configuration in.
 */
#include "ui/models/ProjectLayoutEditorModel.h"

#include <cfloat>
#include <utility>

#include "model/UnicodeText.h"

namespace quorvane {
namespace {

// A number field as the slider reads it: the whole text a number, else 0.
double readNumber(const std::string& text) {
    // Trimming serves only as a test here: text it would shorten, such as "12 ", reads as 0 and
    // not as 12.
    if (text.empty() || trimmingWhitespaceAndNewlines(text).size() != text.size()) return 0;
    // The bounds span all finite doubles, so a number beyond a slider's own limits, say 500 for a
    // gap, is still read as typed.
    const auto parsed = parseLayoutNumber(text, -DBL_MAX, DBL_MAX);
    return parsed ? *parsed : 0;
}

// Splits at commas and newlines and trims each piece. Empty pieces are kept: "a,, b" gives "a", ""
// and "b", and empty text gives one empty piece.
std::vector<std::string> floatingPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find_first_of(",\n", start);
        pieces.emplace_back(trimmingWhitespaceAndNewlines(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos) return pieces;
        start = end + 1;
    }
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run.
std::string_view layoutPresetDescription(LayoutPreset preset) {
    switch (preset) {
        case LayoutPreset::freeform:
            return "Keep windows where you put them. Quorvane remembers their size and position.";
        case LayoutPreset::split:
            return "Arrange windows in one full-height row, adjusting widths to fit.";
        case LayoutPreset::masterAndStack:
            return "Give your main window more room, with the others stacked beside it.";
        case LayoutPreset::grid:
            return "Give every window a place in an evenly arranged grid.";
        case LayoutPreset::focus:
            return "Use the full display for each window. Switching projects or reapplying brings the main "
                   "window forward.";
    }
    return "";
}

// The draft is built from the member `configuration_`, because the parameter has already been
// moved from. This relies on `configuration_` being declared before `draft_`.
ProjectLayoutEditorModel::ProjectLayoutEditorModel(ProjectLayoutConfiguration configuration, Actions actions)
    : configuration_(std::move(configuration)), actions_(std::move(actions)), draft_(configuration_) {}

void ProjectLayoutEditorModel::setConfiguration(const ProjectLayoutConfiguration& configuration) {
    if (configuration == configuration_) return;
    // The rebase needs both the old and the new configuration to tell edited fields from untouched
    // ones, so it has to run before `configuration_` is overwritten.
    draft_.rebase(configuration_, configuration);
    configuration_ = configuration;
}

bool ProjectLayoutEditorModel::draftIsValid() const {
    return draft_.configuration(configuration_).hasValue();
}

// Only the selected editor treats a live save specially; an unselected one compares draft and
// configuration even while the flag is set.
bool ProjectLayoutEditorModel::hasUnsavedChanges() const {
    // During a live save the slider's own change does not count; edits made before it still do.
    if (isSelected_ && isLiveUpdating_) return reportedDraftBeforeAdjustment_;
    return isChanged();
}

std::string ProjectLayoutEditorModel::statusText() const {
    if (isLiveUpdating_) return "Saving automatically…";
    if (isChanged()) return "Unsaved changes";
    return "";
}

// Focus gets the edges slider alone, split and grid add spacing before it, and master-and-stack
// shows all three. The titles double as keys: `sliderModel` picks the draft field by them.
std::vector<LayoutOptionSliderOptions> ProjectLayoutEditorModel::sliders() const {
    std::vector<LayoutOptionSliderOptions> result;
    const LayoutPreset preset = draft_.preset;
    if (preset == LayoutPreset::freeform) return result;
    if (preset != LayoutPreset::focus)
        result.push_back({spacingTitle, 0, 200, 10, "None", "Lots", std::nullopt});
    result.push_back({edgesTitle, 0, 200, 10, "None", "Lots", std::nullopt});
    if (preset == LayoutPreset::masterAndStack)
        result.push_back({sizeTitle, 0.2, 0.8, 0.1, "Smaller", "Larger", 0.5});
    return result;
}

double ProjectLayoutEditorModel::numberValue(NumberField field) const {
    return readNumber(field == NumberField::ratio ? draft_.ratio : draft_.innerGap);
}

// Has to run before the draft is written, or the slider's own change would count as an earlier
// edit. Further writes during the same live save keep the first answer.
void ProjectLayoutEditorModel::beginAdjustment() {
    if (!isLiveUpdating_) reportedDraftBeforeAdjustment_ = isChanged();
}

void ProjectLayoutEditorModel::writeNumber(NumberField field, double value) {
    beginAdjustment();
    (field == NumberField::ratio ? draft_.ratio : draft_.innerGap) = layoutNumberText(value);
    // `onAdjust` comes before `onChange`, so a live-saving state set by the first is already
    // visible to whoever reads the editor in the second.
    if (actions_.onAdjust) actions_.onAdjust(draft_);
    changed();
}

// Margins of 10, 20, 10 and 20 give 60 * 0.25 = 15. A margin that is not a number counts as 0 and
// pulls the mean down.
double ProjectLayoutEditorModel::marginsValue() const {
    return (readNumber(draft_.top) + readNumber(draft_.right) + readNumber(draft_.bottom) +
            readNumber(draft_.left)) *
           0.25;
}

void ProjectLayoutEditorModel::writeMargins(double value) {
    beginAdjustment();
    const std::string text = layoutNumberText(value);
    draft_.top = draft_.right = draft_.bottom = draft_.left = text;
    if (actions_.onAdjust) actions_.onAdjust(draft_);
    changed();
}

// The bindings capture a plain `this`, so the slider model must not outlive this editor. A title
// that is neither the edges nor the size one is bound to the inner gap.
LayoutOptionSliderModel ProjectLayoutEditorModel::sliderModel(const LayoutOptionSliderOptions& options) {
    if (options.title == edgesTitle)
        return {options, [this] { return marginsValue(); }, [this](double value) { writeMargins(value); }};
    const NumberField field = options.title == sizeTitle ? NumberField::ratio : NumberField::innerGap;
    return {options, [this, field] { return numberValue(field); },
            [this, field](double value) { writeNumber(field, value); }};
}

// Compares whole trimmed pieces, so adding "b" to "a, b" changes nothing and sends no `onChange`,
// while adding it to "a, bc" appends it.
void ProjectLayoutEditorModel::addFloatingApplication(const std::string& identifier) {
    for (const std::string& piece : floatingPieces(draft_.floatingApplications))
        if (piece == identifier) return;
    // Testing the trimmed text keeps a field of blanks from getting a leading comma.
    if (trimmingWhitespaceAndNewlines(draft_.floatingApplications).empty()) {
        draft_.floatingApplications += identifier;
    } else {
        draft_.floatingApplications += ", " + identifier;
    }
    changed();
}

void ProjectLayoutEditorModel::changed() const {
    if (actions_.onChange) actions_.onChange();
}

// Only the preset changes; the texts of the other fields stay in the draft and are there again
// when the user switches back.
void ProjectLayoutEditorModel::selectPreset(LayoutPreset preset) {
    draft_.preset = preset;
    changed();
}

void ProjectLayoutEditorModel::setPrimaryApplication(std::string identifier) {
    draft_.primaryApplication = std::move(identifier);
    changed();
}

void ProjectLayoutEditorModel::setFloatingApplications(std::string text) {
    draft_.floatingApplications = std::move(text);
    changed();
}

void ProjectLayoutEditorModel::setTileNewWindows(bool tile) {
    draft_.tileNewWindows = tile;
    changed();
}

void ProjectLayoutEditorModel::discardChanges() {
    draft_ = ProjectLayoutDraft(configuration_);
    changed();
}

// Passes the draft on without asking `canSave` and keeps it unchanged.
void ProjectLayoutEditorModel::saveChanges() {
    if (actions_.onApply) actions_.onApply(draft_);
}

}  // namespace quorvane
