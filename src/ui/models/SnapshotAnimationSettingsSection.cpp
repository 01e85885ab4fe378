/*
 * Keeps the setting and the last access reading in memory, both loaded at construction. The rows
 * depend on these two values alone, so a change in access shows only after it is read again.
 */
#include "ui/models/SnapshotAnimationSettingsSection.h"

#include "platform/ScreenCaptureAccessChecking.h"
#include "platform/UserDefaultsStoring.h"

namespace quorvane {

SnapshotAnimationSettingsSection::SnapshotAnimationSettingsSection(UserDefaultsStoring& defaults,
                                                                   ScreenCaptureAccessChecking& access)
    : defaults_(defaults),
      access_(access),
      enabled_(defaults.boolForKey(defaultsKey)),
      hasAccess_(access.preflight()) {}

void SnapshotAnimationSettingsSection::setEnabled(bool enabled) {
    // An unchanged value neither writes to the defaults nor reads the access.
    if (enabled == enabled_) return;
    enabled_ = enabled;
    defaults_.setBool(defaultsKey, enabled);
    if (enabled && !hasAccess_) readAccess();
}

void SnapshotAnimationSettingsSection::readAccess() {
    hasAccess_ = access_.preflight();
}

std::vector<SnapshotAnimationSettingsSection::Row> SnapshotAnimationSettingsSection::rows() const {
    // While the setting is off, the access state is not shown at all.
    if (!enabled_) return {};
    if (hasAccess_) return {Row::grantedLabel};
    return {Row::explanation, Row::allowButton};
}

}  // namespace quorvane
