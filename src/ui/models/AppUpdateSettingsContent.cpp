/*
 * Turns the update controller's state into plain values for the settings page, and reads the
 * license notices as checked UTF-8 text. The content is a snapshot, so it has to be computed again
 * after the controller changes.
 */
#include "ui/models/AppUpdateSettingsContent.h"

#include <unicode/ustring.h>

#include <fstream>
#include <iterator>

#include "app/AppUpdateController.h"

namespace quorvane {

std::string appVersionText(const AppVersion& version) {
    return version.version + " (" + version.build + ")";
}

std::string appUpdateBannerDetail(const AppVersion& release) {
    return "Version " + appVersionText(release) + " is now available.";
}

AppUpdateSettingsContent appUpdateSettingsContent(const AppUpdateController& updates) {
    AppUpdateSettingsContent content;
    content.installedVersion = appVersionText(updates.installed());
    // A known release comes first: it is shown even when the build offers no update service, and
    // then the unavailable text stays unset.
    if (const auto& release = updates.availableRelease()) {
        content.availableText = "Version " + appVersionText(*release) + " is available";
        content.viewUpdateEnabled = updates.canCheck();
    } else if (!updates.offersUpdates()) {
        content.unavailableText = "Update checking isn’t available in this build.";
    }
    if (updates.offersUpdates()) {
        content.showsServiceControls = true;
        content.checkEnabled = updates.canCheck();
        content.automaticallyChecks = updates.automaticallyChecks();
        content.automaticallyDownloads = updates.automaticallyDownloads();
        // Automatic downloads depend on automatic checks; with checks off the switch keeps its
        // value but is disabled.
        content.downloadSwitchEnabled = updates.automaticallyChecks();
    }
    content.errorMessage = updates.errorMessage();
    return content;
}

std::optional<std::string> readAcknowledgementsText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reaching the end is normal; only a read error sets `bad()`.
    if (file.bad()) return std::nullopt;
    // ICU's conversion stops on the first ill-formed sequence.
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // With no buffer this only measures, so non-empty valid text reports an overflow, which the
    // next line accepts.
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || status == U_STRING_NOT_TERMINATED_WARNING) status = U_ZERO_ERROR;
    if (U_FAILURE(status)) return std::nullopt;
    return text;
}

}  // namespace quorvane
