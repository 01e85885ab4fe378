/*
 * Turns application identifiers into menu entries and carries a choice back to the caller. The
 * identifier is not stored here: each label reads it through the binding, and each selection
 * writes it back. A desktop file takes a longer path, from the chooser through an identifier
 * lookup to select(), and a failed lookup leaves a message instead.
 */
#include "ui/models/SettingsApplicationPickerModel.h"

#include <utility>

#include "platform/InstalledApplicationsReading.h"

namespace quorvane {

std::string applicationDisplayName(const std::string& identifier, InstalledApplicationsReading& installed) {
    if (identifier.empty()) return "Choose app…";
    auto name = installed.localizedName(identifier);
    if (!name) return identifier;
    // The search resumes where the erased text began, so each later match goes too, not just a
    // suffix: "Foo.app Helper.app" becomes "Foo Helper".
    for (auto found = name->find(".app"); found != std::string::npos; found = name->find(".app", found))
        name->erase(found, 4);
    return std::move(*name);
}

std::vector<ApplicationMenuEntry> discoveredApplicationEntries(const std::vector<std::string>& applications,
                                                               InstalledApplicationsReading& installed) {
    std::vector<ApplicationMenuEntry> entries;
    for (const std::string& identifier : applications) {
        std::string label = applicationDisplayName(identifier, installed);
        // Compared before the label is moved away below. An application without a known name has
        // its identifier as label, so the detail stays empty rather than showing it twice.
        std::string detail = label != identifier ? identifier : std::string();
        entries.push_back({std::move(label), identifier, false, std::move(detail)});
    }
    return entries;
}

SettingsApplicationPickerModel::SettingsApplicationPickerModel(std::string title, Binding identifier,
                                                               std::vector<std::string> applications,
                                                               InstalledApplicationsReading& installed,
                                                               DesktopFileChoosing chooseFile)
    : title_(std::move(title)),
      identifier_(std::move(identifier)),
      applications_(std::move(applications)),
      installed_(installed),
      chooseFile_(std::move(chooseFile)) {}

std::string SettingsApplicationPickerModel::menuLabel() const {
    return applicationDisplayName(identifier_.read(), installed_);
}

std::vector<ApplicationMenuEntry> SettingsApplicationPickerModel::menuEntries() const {
    auto entries = discoveredApplicationEntries(applications_, installed_);
    if (!entries.empty()) entries.push_back({"", std::nullopt, true});
    entries.push_back({chooseApplicationText, std::nullopt, false});
    return entries;
}

void SettingsApplicationPickerModel::select(const std::string& identifier) {
    // A selection also ends an earlier failure message; setTypedIdentifier() writes through the
    // same binding but leaves the message.
    identifier_.write(identifier);
    selectionError_.reset();
}

void SettingsApplicationPickerModel::chooseFromApplications() {
    // Calling an empty std::function would throw, so a model built without a chooser does nothing
    // here.
    if (!chooseFile_) return;
    const auto file = chooseFile_(installed_.applicationFolders());
    if (!file) return;  // cancelled: the identifier and an earlier message stay
    if (auto identifier = installed_.identifierOfDesktopFile(*file)) {
        select(*identifier);
    } else {
        selectionError_ = selectionFailedText;
    }
}

}  // namespace quorvane
