#include "ui/models/SnapshotAnimationSettingsSection.h"

#include <gtest/gtest.h>

#include "platform/ScreenCaptureAccessChecking.h"
#include "platform/sim/SimUserDefaults.h"

namespace quorvane {
namespace {

using Row = SnapshotAnimationSettingsSection::Row;

class CountingAccess final : public ScreenCaptureAccessChecking {
public:
    bool preflight() override {
        ++reads;
        return granted;
    }
    bool granted = false;
    int reads = 0;
};

TEST(SnapshotAnimationSettingsSectionTest, TheSwitchStoresTheSettingAndShowsWhatAccessAllows) {
    SimUserDefaults defaults;
    CountingAccess access;
    SnapshotAnimationSettingsSection section(defaults, access);
    EXPECT_FALSE(section.enabled()) << "off while the key is absent";
    EXPECT_TRUE(section.rows().empty()) << "only the switch";

    // On without access: asks (reads) once and shows the explanation and the button.
    access.reads = 0;
    section.setEnabled(true);
    EXPECT_TRUE(defaults.boolForKey("snapshotWindowAnimations"));
    EXPECT_EQ(access.reads, 1);
    EXPECT_EQ(section.rows(), (std::vector<Row>{Row::explanation, Row::allowButton}));

    // A compositing manager started meanwhile: the button or returning to the program shows it.
    access.granted = true;
    section.readAccess();
    EXPECT_EQ(section.rows(), (std::vector<Row>{Row::grantedLabel}));

    // Off: nothing asked, nothing below the switch; on again with access: no request.
    access.reads = 0;
    section.setEnabled(false);
    EXPECT_FALSE(defaults.boolForKey("snapshotWindowAnimations"));
    EXPECT_TRUE(section.rows().empty());
    section.setEnabled(true);
    EXPECT_EQ(access.reads, 0);
    EXPECT_EQ(section.rows(), (std::vector<Row>{Row::grantedLabel}));

    // A stored setting is read back; a manager that went away shows when read again.
    SnapshotAnimationSettingsSection reopened(defaults, access);
    EXPECT_TRUE(reopened.enabled());
    access.granted = false;
    reopened.readAccess();
    EXPECT_EQ(reopened.rows(), (std::vector<Row>{Row::explanation, Row::allowButton}));
}

}  // namespace
}  // namespace quorvane
