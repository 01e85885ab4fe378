/*
 * Holds one saved setup row's edit state and derives from it what the row offers. The field text
 * starts as the stored name and falls back to it on a cancel or when a different name arrives. The
 * pending action is kept apart from both, and its dialog texts are built on each call from the
 * name held then.
 */
#include "ui/models/ArrangementEditorRowModel.h"

#include "model/UnicodeText.h"

namespace quorvane {

ArrangementEditorRowModel::ArrangementEditorRowModel(SavedDisplayArrangement arrangement)
    : arrangement_(std::move(arrangement)), editedName_(arrangement_.name) {}

void ArrangementEditorRowModel::setArrangement(SavedDisplayArrangement arrangement) {
    // Compared before the move below replaces the old name. An update that keeps the name leaves a
    // half-typed draft and the open field alone.
    const bool renamed = arrangement.name != arrangement_.name;
    arrangement_ = std::move(arrangement);
    if (!renamed) return;
    editedName_ = arrangement_.name;
    isRenaming_ = false;
}

bool ArrangementEditorRowModel::hasNameChange() const {
    // Outer whitespace alone is no change: with "Desk" stored, " Desk " still counts as unchanged.
    return trimmingWhitespaceAndNewlines(editedName_) != arrangement_.name;
}

bool ArrangementEditorRowModel::canSaveName() const {
    return DisplayArrangementControls::isValidSetupName(editedName_) && hasNameChange();
}

std::string ArrangementEditorRowModel::subtitle(bool matches) {
    return matches ? "Connected now" : "Connect these displays to restore this setup";
}

void ArrangementEditorRowModel::cancelRenaming() {
    editedName_ = arrangement_.name;
    isRenaming_ = false;
}

std::optional<ArrangementEditorRowModel::Confirmation> ArrangementEditorRowModel::confirmation() const {
    if (!confirmation_) return std::nullopt;
    switch (*confirmation_) {
        case ArrangementRowAction::remove:
            return Confirmation{
                *confirmation_, "Delete " + arrangement_.name + "?", "Delete setup",
                "Quorvane will delete this saved setup. Your windows will stay where they are.", true};
        case ArrangementRowAction::restore:
            return Confirmation{
                *confirmation_, "Restore " + arrangement_.name + "?", "Restore setup",
                "Restore the saved layouts and window positions. Windows in other projects will move "
                "when you switch to them.",
                false};
        case ArrangementRowAction::update:
            return Confirmation{
                *confirmation_, "Update " + arrangement_.name + "?", "Update setup",
                "Replace this setup with your current layouts and window positions. Positions for "
                "unavailable windows are kept.",
                false};
        // A rename is edited in the row's own field, so it gets no dialog even when pending.
        case ArrangementRowAction::rename:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace quorvane
