#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "SettingsWidgetTestSupport.h"
#include "ui/AppearancePalette.h"
#include "ui/ManualTweenClock.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsSelectionSurface.h"
#include "ui/settings/SettingsSlidingSwitcher.h"
#include "ui/settings/SettingsTextField.h"
#include "ui/settings/SettingsToggleRow.h"

namespace quorvane {
namespace {

// A disabled button is the whole control at lower opacity: a prominent button's label stays apart from its
// fill in both appearances (drawn one over the other, each at that opacity, it sank into the fill).
TEST(SettingsButton, ADisabledProminentButtonKeepsItsLabelLegibleInBothAppearances) {
    settingsTestApplication();
    testing::ManualTweenClock clock;  // the fade to the disabled look ends before the grab, however busy
    for (const bool dark : {false, true}) {
        for (const bool destructive : {false, true}) {
            const bool prominent = true;
            SCOPED_TRACE(std::string(dark ? "dark" : "light") + (destructive ? " destructive" : ""));
            QWidget window;
            window.setPalette(appearancePalette(dark));
            auto* button = SettingsButton::action(QStringLiteral("Save changes"), prominent, &window);
            button->setDestructive(destructive);
            button->setEnabled(false);
            button->adjustSize();
            window.resize(button->size() + QSize(20, 20));
            button->move(10, 10);
            window.show();
            QApplication::processEvents();
            clock.advance(1);
            const QImage image = button->grab().toImage();
            EXPECT_EQ(button->shownSurface().opacity, settingsDisabledOpacity);
            // The lightness of the fill (the row through the label's middle, inside the rounded ends) against
            // the lightest or darkest pixel of the label.
            const int middle = image.height() / 2;
            const int fill = qGray(image.pixel(6, middle));
            int farthest = 0;
            for (int x = 8; x < image.width() - 8; ++x)
                for (int y = middle - 4; y <= middle + 4; ++y)
                    farthest = std::max(farthest, std::abs(qGray(image.pixel(x, y)) - fill));
            // Dimmed once, by the disabled opacity, a label keeps about 0.45 of its contrast (59 on red, 78
            // to 90 on the primary fill); dimmed by the palette's disabled colours as well it kept under 30.
            EXPECT_GE(farthest, 50) << "the label is lost in its fill";
        }
    }
}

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

void hover(QWidget& widget, bool inside) {
    if (inside) {
        QEnterEvent event(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QCoreApplication::sendEvent(&widget, &event);
    } else {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(&widget, &event);
    }
}

// Hover, press and the enabled state move a kit control's surface from what is shown to the new look, on
// a manual clock; reduced motion eases without scaling.
TEST(SettingsKitMotion, HoverPressAndEnabledChangesAnimateAndSettle) {
    settingsTestApplication();
    testing::ManualTweenClock clock;
    QWidget window;
    auto* button = SettingsButton::action(QStringLiteral("Discard changes"), true, &window);
    window.show();
    const SettingsSurfacePaint rest = button->shownSurface();
    EXPECT_EQ(rest, settingsSurfacePaint(button->currentLook(), *button));

    hover(*button, true);
    const SettingsSurfacePaint hovered = settingsSurfacePaint(button->currentLook(), *button);
    EXPECT_NE(hovered, rest);
    EXPECT_EQ(button->shownSurface(), rest) << "the hover starts from the resting surface";
    EXPECT_FALSE(button->isSurfaceSettled());
    clock.advance(1);
    EXPECT_EQ(button->shownSurface(), hovered);

    // A press springs the scale down; the release half-way returns from there.
    QTest::mousePress(button, Qt::LeftButton);
    clock.advance(0.03);
    const SettingsSurfacePaint pressing = button->shownSurface();
    EXPECT_LT(pressing.scale, 1);
    EXPECT_GT(pressing.scale, 0.98);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(button->shownSurface(), pressing);
    clock.advance(1);
    EXPECT_EQ(button->shownSurface(), hovered);

    // Disabled: the opacity eases in and out to 0.45 over 0.2 s.
    button->setEnabled(false);
    clock.advance(0.1);
    EXPECT_NEAR(button->shownSurface().opacity, (1 + settingsDisabledOpacity) / 2, 1e-6);
    clock.advance(0.1);
    EXPECT_EQ(button->shownSurface().opacity, settingsDisabledOpacity);

    // Reduced motion: a selection surface's hover eases out over 0.12 s, its selection over 0.15 s.
    window.setProperty(settingsReduceMotionProperty, true);
    auto* tile = new SettingsSelectionSurface(7, true, false, &window);
    tile->show();
    tile->setSelected(false);
    const SettingsSurfacePaint tileRest = tile->shownSurface();
    hover(*tile, true);
    clock.advance(0.06);
    EXPECT_NE(tile->shownSurface(), tileRest);
    clock.advance(0.06);
    EXPECT_TRUE(tile->isSurfaceSettled());
    tile->setSelected(true);
    clock.advance(0.12);
    EXPECT_FALSE(tile->isSurfaceSettled());
    clock.advance(0.03);
    EXPECT_TRUE(tile->isSurfaceSettled());
    EXPECT_EQ(tile->shownSurface().scale, 1);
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
