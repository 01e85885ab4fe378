#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/InstalledApplicationsReading.h"

namespace quorvane {

// An application identifier as the user reads it: "Choose app…" for none, the application's name (without
// ".app") when `installed` knows one, else the identifier itself.
std::string applicationDisplayName(const std::string& identifier, InstalledApplicationsReading& installed);

// Asks the user for a desktop file, starting in the folders' start and offering their places; none when
// the user cancels.
using DesktopFileChoosing =
    std::function<std::optional<std::filesystem::path>(const ApplicationFolders& folders)>;

// One entry of an application menu: an identifier with its label, or a divider.
struct ApplicationMenuEntry {
    std::string label;
    std::optional<std::string> identifier;  // none: the divider, or "Choose an application…"
    bool isDivider = false;
    // Shown after the label, in second place: the identifier, when the label is a name.
    std::string detail{};

    friend bool operator==(const ApplicationMenuEntry&, const ApplicationMenuEntry&) = default;
};

// The entries of a menu that offers discovered applications, in the given order.
std::vector<ApplicationMenuEntry> discoveredApplicationEntries(const std::vector<std::string>& applications,
                                                               InstalledApplicationsReading& installed);

// The picker that edits one application identifier: a menu of the discovered applications, a choice of a
// desktop file, and the message of a failed choice. The identifier belongs to the caller. Main thread.
class SettingsApplicationPickerModel {
public:
    struct Binding {
        std::function<std::string()> read;
        std::function<void(std::string)> write;
    };

    SettingsApplicationPickerModel(std::string title, Binding identifier,
                                   std::vector<std::string> applications,
                                   InstalledApplicationsReading& installed, DesktopFileChoosing chooseFile);

    const std::string& title() const { return title_; }
    std::string menuLabel() const;
    // The discovered applications, then a divider (only after some), then "Choose an application…"
    // (the entry without identifier that is not a divider).
    std::vector<ApplicationMenuEntry> menuEntries() const;
    const std::optional<std::string>& selectionError() const { return selectionError_; }
    std::string identifier() const { return identifier_.read(); }
    // The accessibility label of the "Advanced" identifier field.
    std::string identifierFieldLabel() const { return title_ + " identifier"; }

    void select(const std::string& identifier);
    void setTypedIdentifier(std::string text) { identifier_.write(std::move(text)); }
    void chooseFromApplications();

    static constexpr const char* chooseApplicationText = "Choose an application…";
    static constexpr const char* selectionFailedText =
        "This app could not be selected. Choose another application.";

private:
    std::string title_;
    Binding identifier_;
    std::vector<std::string> applications_;
    InstalledApplicationsReading& installed_;
    DesktopFileChoosing chooseFile_;
    std::optional<std::string> selectionError_;
};

}  // namespace quorvane
