#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ProjectLayoutConfiguration.h"
#include "model/ProjectLayoutDraft.h"
#include "ui/models/LayoutOptionSliderModel.h"

namespace quorvane {

// The sentence under the preset cards.
std::string_view layoutPresetDescription(LayoutPreset preset);

// One project's layout editor without its widgets: the draft, the live sliders (each committed value goes
// to `onAdjust`), the explicit edits that "Save changes" hands to `onApply`, and whether the editor holds
// unsaved changes. The page gives it the saved configuration and the live-saving state. Main thread.
class ProjectLayoutEditorModel {
public:
    enum class NumberField { ratio, innerGap };

    struct Actions {
        std::function<void(const ProjectLayoutDraft&)> onAdjust;
        std::function<void(const ProjectLayoutDraft&)> onApply;
        // After every change of the draft.
        std::function<void()> onChange;
    };

    ProjectLayoutEditorModel(ProjectLayoutConfiguration configuration, Actions actions);

    // ---- Inputs ----
    // A changed configuration rebases the draft: untouched fields follow, edited ones stay.
    void setConfiguration(const ProjectLayoutConfiguration& configuration);
    void setSelected(bool selected) { isSelected_ = selected; }
    void setLiveUpdating(bool updating) { isLiveUpdating_ = updating; }
    const ProjectLayoutConfiguration& configuration() const { return configuration_; }
    bool isSelected() const { return isSelected_; }
    bool isLiveUpdating() const { return isLiveUpdating_; }

    // ---- Derived ----
    const ProjectLayoutDraft& draft() const { return draft_; }
    bool draftIsValid() const;
    bool isChanged() const { return !(draft_ == ProjectLayoutDraft(configuration_)); }
    bool hasUnsavedChanges() const;
    bool canSave() const { return draftIsValid() && isChanged(); }
    bool canDiscard() const { return isChanged(); }
    // "Saving automatically…", "Unsaved changes" or empty.
    std::string statusText() const;
    // The sliders the draft's preset shows, in order (none for freeform).
    std::vector<LayoutOptionSliderOptions> sliders() const;
    bool showsManualOrderNote() const { return configuration_.usesManualWindowOrder.value_or(false); }

    // ---- Slider bindings ----
    double numberValue(NumberField field) const;
    void writeNumber(NumberField field, double value);
    // The mean of the four margins; writing sets all four.
    double marginsValue() const;
    void writeMargins(double value);
    // The slider of the options' title, bound to its draft field.
    LayoutOptionSliderModel sliderModel(const LayoutOptionSliderOptions& options);

    // ---- Explicit edits ----
    void selectPreset(LayoutPreset preset);
    void setPrimaryApplication(std::string identifier);
    void useAnyApp() { setPrimaryApplication(""); }
    void setFloatingApplications(std::string text);
    void addFloatingApplication(const std::string& identifier);
    void setTileNewWindows(bool tile);
    void saveChanges();
    void discardChanges();

    static constexpr const char* spacingTitle = "Space between windows";
    static constexpr const char* edgesTitle = "Space around the edges";
    static constexpr const char* sizeTitle = "Main window size";
    static constexpr const char* invalidText =
        "Couldn’t save this layout. Check the app identifiers and remove any duplicates.";
    static constexpr const char* manualOrderText =
        "Manual window order chooses the main window. Use a window card’s menu to rearrange it or choose the "
        "main window automatically.";

private:
    void beginAdjustment();
    void changed() const;

    ProjectLayoutConfiguration configuration_;
    Actions actions_;
    ProjectLayoutDraft draft_;
    bool isSelected_ = false;
    bool isLiveUpdating_ = false;
    bool reportedDraftBeforeAdjustment_ = false;
};

}  // namespace quorvane
