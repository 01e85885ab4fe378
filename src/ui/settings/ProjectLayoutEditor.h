/*
 * Declares a widget that edits one project's layout through a model it does not own. It keeps
 * pointers to its controls so that refresh() can update them in place, together with the last
 * application list and slider titles, which tell refresh() when parts must be built anew.
 */
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/models/ProjectLayoutEditorModel.h"
#include "ui/models/SettingsApplicationPickerModel.h"

class QLabel;
class QVBoxLayout;

namespace quorvane {

class InstalledApplicationsReading;
class LayoutOptionSlider;
class SettingsApplicationPicker;
class SettingsButton;
class SettingsControlGroup;
class SettingsDisclosureGroup;
class SettingsLayoutCanvas;
class SettingsSelectionSurface;
class SettingsTextField;
class SettingsToggleRow;

// One project's layout editor over its model: the arrangement preview with the preset cards, the live
// sliders, the app options and Save/Discard with the status. Hidden unless its project is selected.
class ProjectLayoutEditor final : public QWidget {
public:
    ProjectLayoutEditor(ProjectLayoutEditorModel& model, std::string projectName,
                        InstalledApplicationsReading& installed, DesktopFileChoosing chooseFile,
                        QWidget* parent = nullptr);

    // Shows the model again; `applications` feeds the application menus.
    void refresh(const std::vector<std::string>& applications);

    // In the order freeform, split, master and stack, grid, focus.
    const std::array<SettingsSelectionSurface*, 5>& presetCards() const { return cards_; }
    // A refresh() that changes the slider titles empties and refills this list and schedules the
    // old sliders for deletion, so pointers taken from it should not be kept across that call.
    const std::vector<LayoutOptionSlider*>& sliders() const { return sliders_; }
    SettingsControlGroup* spacingGroup() const { return spacing_; }
    SettingsDisclosureGroup* appOptions() const { return appOptions_; }
    SettingsButton* saveButton() const { return save_; }
    SettingsButton* discardButton() const { return discard_; }
    QLabel* statusLabel() const { return status_; }
    QLabel* invalidLabel() const { return invalid_; }

private:
    QWidget* makeAppOptions();
    void rebuildSliders();
    void refreshAppOptions();

    // Not owned; it must outlive the editor, because the callbacks of the controls write to it.
    ProjectLayoutEditorModel& model_;
    std::string projectName_;
    InstalledApplicationsReading& installed_;
    // Kept because each build of the app options hands it to a new picker.
    DesktopFileChoosing chooseFile_;
    // The list from the latest refresh(), compared with the next one to see whether an open panel
    // must be rebuilt.
    std::vector<std::string> applications_;
    QWidget* preview_;
    SettingsLayoutCanvas* canvas_;
    std::array<SettingsSelectionSurface*, 5> cards_{};
    QLabel* description_;
    SettingsControlGroup* spacing_;
    QVBoxLayout* sliderColumn_;
    std::vector<LayoutOptionSlider*> sliders_;
    // Titles of the current sliders in order. Starts empty, so the first refresh() with options to
    // show creates the sliders.
    std::vector<std::string> sliderTitles_;
    SettingsDisclosureGroup* appOptions_;
    // The app options exist only while expanded.
    QPointer<QWidget> appOptionsGroup_;
    QPointer<SettingsApplicationPicker> mainApp_;
    QPointer<SettingsButton> useAnyApp_;
    QPointer<SettingsTextField> floating_;
    QPointer<SettingsToggleRow> tileNew_;
    QLabel* invalid_;
    QWidget* buttonRow_;
    SettingsButton* save_;
    SettingsButton* discard_;
    QLabel* status_;
};

}  // namespace quorvane
