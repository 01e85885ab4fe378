#pragma once

#include <optional>
#include <string>

#include "model/DisplayPlacementState.h"
#include "ui/models/DisplayArrangementControls.h"

// One saved setup row's own state: the rename field's text, the action awaiting confirmation and whether
// the rename field is open, with every text and enabled state the row shows.
namespace quorvane {

class ArrangementEditorRowModel {
public:
    // The confirmation dialog of a pending action.
    struct Confirmation {
        ArrangementRowAction action = ArrangementRowAction::restore;
        std::string title;
        std::string confirmTitle;
        std::string message;
        bool destructive = false;

        friend bool operator==(const Confirmation&, const Confirmation&) = default;
    };

    static constexpr const char* restoreTitle = "Restore";
    static constexpr const char* updateTitle = "Update saved setup";
    static constexpr const char* renameTitle = "Rename";
    static constexpr const char* deleteTitle = "Delete";
    static constexpr const char* saveNameTitle = "Save";
    static constexpr const char* cancelTitle = "Cancel";

    explicit ArrangementEditorRowModel(SavedDisplayArrangement arrangement);

    const SavedDisplayArrangement& arrangement() const { return arrangement_; }
    // Takes the arrangement as stored now; a changed name resets the rename field and closes it.
    void setArrangement(SavedDisplayArrangement arrangement);

    const std::string& editedName() const { return editedName_; }
    void setEditedName(std::string name) { editedName_ = std::move(name); }
    bool isRenaming() const { return isRenaming_; }
    const std::optional<ArrangementRowAction>& pending() const { return confirmation_; }

    // The trimmed edited name differs from the stored one.
    bool hasNameChange() const;
    bool canSaveName() const;
    // A changed name waits in the open rename field.
    bool reportsDraft() const { return isRenaming_ && hasNameChange(); }

    static std::string subtitle(bool matches);
    std::string restoreAccessibleName() const { return "Restore setup " + arrangement_.name; }
    std::string menuAccessibleName() const { return "More options for " + arrangement_.name; }
    std::string nameFieldAccessibleName() const { return "Name for setup " + arrangement_.name; }

    void startRenaming() { isRenaming_ = true; }
    void cancelRenaming();
    // Restore and update need `matches`; delete is always offered.
    void requestConfirmation(ArrangementRowAction action) { confirmation_ = action; }
    void dismissConfirmation() { confirmation_.reset(); }
    std::optional<Confirmation> confirmation() const;

private:
    SavedDisplayArrangement arrangement_;
    std::string editedName_;
    std::optional<ArrangementRowAction> confirmation_;
    bool isRenaming_ = false;
};

}  // namespace quorvane
