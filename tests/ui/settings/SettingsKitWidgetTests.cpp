#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "SettingsWidgetTestSupport.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsSlidingSwitcher.h"
#include "ui/settings/SettingsTextField.h"
#include "ui/settings/SettingsToggleRow.h"

namespace quorvane {
namespace {

TEST(SettingsTextField, ReturnIsConsumedWithOrWithoutSubmitAndTextIsReplacedOnlyWhenItDiffers) {
    settingsTestApplication();
    for (const bool withSubmit : {false, true}) {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        auto* field = new SettingsTextField(QStringLiteral("Name"), false, &dialog);
        auto* fallback = new QPushButton(QStringLiteral("Default"), &dialog);
        fallback->setDefault(true);
        layout->addWidget(field);
        layout->addWidget(fallback);
        int defaults = 0;
        int submits = 0;
        QObject::connect(fallback, &QPushButton::clicked, [&] { ++defaults; });
        if (withSubmit) field->onSubmit = [&] { ++submits; };
        QString reported;
        field->onTextChanged = [&](const QString& text) { reported = text; };
        dialog.show();
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("Work"));
        EXPECT_EQ(reported, QStringLiteral("Work"));
        field->editor()->setCursorPosition(2);
        field->setText(QStringLiteral("Work"));  // same text: the insertion point stays
        EXPECT_EQ(field->editor()->cursorPosition(), 2);
        QTest::keyClick(field->editor(), Qt::Key_Return);
        EXPECT_EQ(defaults, 0) << withSubmit;
        EXPECT_EQ(submits, withSubmit ? 1 : 0);
        EXPECT_EQ(field->text(), QStringLiteral("Work"));
        EXPECT_TRUE(dialog.isVisible());
        field->setText(QString());
        EXPECT_EQ(field->text(), QString());
    }
}

TEST(SettingsSlidingSwitcher, ArrowsSelectNeighboursAndStopAtTheEnds) {
    settingsTestApplication();
    const std::vector<DockVisibilityPreference> options{DockVisibilityPreference::menuBarOnly,
                                                        DockVisibilityPreference::menuBarAndDock};
    SettingsSlidingSwitcher switcher(
        QStringLiteral("Show Quorvane in"), options.size(), [&](std::size_t index) {
            return settingsSwitchSegments(
                options, index < options.size() ? options[index] : DockVisibilityPreference::menuBarOnly);
        });
    std::vector<std::size_t> chosen;
    switcher.onSelect = [&](std::size_t index) {
        chosen.push_back(index);
        switcher.setSelection(index);
    };
    switcher.resize(280, 29);
    switcher.setSelection(0);
    switcher.show();
    QTest::keyClick(&switcher, Qt::Key_Left);
    QTest::keyClick(&switcher, Qt::Key_Right);
    QTest::keyClick(&switcher, Qt::Key_Right);
    EXPECT_EQ(chosen, (std::vector<std::size_t>{1}));
    EXPECT_TRUE(switcher.segment(1)->isSelected());
    EXPECT_FALSE(switcher.segment(0)->isSelected());
    QTest::mouseClick(switcher.segment(0), Qt::LeftButton);
    EXPECT_EQ(chosen.back(), 0u);
    EXPECT_EQ(switcher.segment(0)->toolTip(), QStringLiteral("Show Quorvane only in the tray"));
}

TEST(SettingsControls, GroupHeadingToggleRowAndDisclosure) {
    settingsTestApplication();
    SettingsControlGroup untitled(QString(), QStringLiteral("detail"));
    EXPECT_EQ(untitled.titleLabel(), nullptr);
    EXPECT_EQ(untitled.detailLabel(), nullptr);
    SettingsControlGroup titled(QStringLiteral("Appearance"), QString());
    ASSERT_NE(titled.titleLabel(), nullptr);
    EXPECT_EQ(titled.detailLabel(), nullptr);

    SettingsToggleRow row(QStringLiteral("Launch at login"), std::nullopt);
    EXPECT_EQ(row.detailLabel(), nullptr);
    std::vector<bool> asked;
    row.onToggled = [&](bool on) { asked.push_back(on); };
    row.resize(400, 30);
    row.show();
    QTest::mouseClick(row.toggle(), Qt::LeftButton);
    EXPECT_EQ(asked, (std::vector<bool>{true}));
    EXPECT_FALSE(row.isOn());  // shows only what the owner sets
    row.setOn(true);
    EXPECT_TRUE(row.isOn());

    int built = 0;
    SettingsDisclosureGroup group(new QLabel(QStringLiteral("Window animations")), [&] {
        ++built;
        return new QLabel(QStringLiteral("content"));
    });
    group.show();
    EXPECT_EQ(group.content(), nullptr);
    EXPECT_EQ(group.header()->accessibleDescription(), QStringLiteral("Collapsed"));
    QTest::mouseClick(group.header(), Qt::LeftButton);
    ASSERT_NE(group.content(), nullptr);
    EXPECT_EQ(group.header()->accessibleDescription(), QStringLiteral("Expanded"));
    EXPECT_EQ(group.content()->layout()->contentsMargins().left(), 28);
    QTest::mouseClick(group.header(), Qt::LeftButton);
    EXPECT_EQ(group.content(), nullptr);
    EXPECT_EQ(built, 1);
}

}  // namespace
}  // namespace quorvane
