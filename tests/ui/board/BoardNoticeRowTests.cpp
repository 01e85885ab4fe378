/*
 * Exercises a single notice row as a widget of its own, without a runtime or board model, and the
 * pictures drawn for the layout presets. A helper builds and shows the row with its two callbacks
 * wired to a counter object; the tests send it mouse events and read the counters, texts, size or
 * the action button's tweens. The counters are captured by reference, so they must be declared
 * before the row and outlive it.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include "ui/ManualTweenClock.h"
#include "ui/board/BoardNoticeRow.h"
#include "ui/board/BoardProminentButton.h"
#include "ui/board/BoardWidgetTesting.h"
#include "ui/board/LayoutPresetIcon.h"

namespace quorvane::testing {
namespace {

struct Clicks {
    int actions = 0;
    int dismissals = 0;
};

// The notice is taken by value and moved into the row, so a caller's own copy stays usable.
std::unique_ptr<BoardNoticeRow> row(BoardNotice notice, bool isDark, Clicks& clicks) {
    qtTestApplication();
    auto made = std::make_unique<BoardNoticeRow>(
        std::move(notice),
        BoardNoticeRow::Style{isDark, isDark ? QColor(Qt::white) : QColor::fromRgbF(0.15f, 0.15f, 0.15f),
                              false},
        [&clicks] { ++clicks.actions; }, [&clicks] { ++clicks.dismissals; });
    // The width is fixed and the height comes from the row's own hint, so a longer notice gets a
    // taller widget.
    made->resize(616, made->sizeHint().height());
    made->show();
    return made;
}

TEST(BoardNoticeRow, ADisabledActionIgnoresClicksWhileDismissStaysUsable) {
    Clicks clicks;
    // This notice comes with its action disabled, which the first check confirms before the click
    // is tried.
    auto notice = row(updateAvailableNotice({"2.0", "20"}, false), false, clicks);
    EXPECT_FALSE(notice->actionButton()->isEnabled());
    QTest::mouseClick(notice->actionButton(), Qt::LeftButton);
    QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
    EXPECT_EQ(clicks.actions, 0);
    EXPECT_EQ(clicks.dismissals, 1);
    // Headline and detail are joined by a comma into one name for screen readers. The apostrophes
    // are the curly U+2019, so plain ones would not match.
    EXPECT_EQ(notice->accessibleName().toStdString(),
              "Quorvane 2.0 is available, Review what\u2019s new and install when you\u2019re ready.");
    EXPECT_EQ(notice->dismissButton()->accessibleName().toStdString(), "Hide until Quorvane restarts");
    EXPECT_EQ(notice->dismissButton()->toolTip(), notice->dismissButton()->accessibleName());
    EXPECT_EQ(notice->actionButton()->toolTip().toStdString(), "Review the update and release notes");
    saveBoardGrab(*notice, "notice-update-light");
}

// The action button's hover darkens the fill over an ease-out of 0.15 s; a press springs it smaller and
// a release half-way springs back from there.
TEST(BoardNoticeRow, TheActionButtonsHoverAndPressAnimateAndSettle) {
    Clicks clicks;
    auto crash = row(crashReportNotice(), true, clicks);
    // Made before the enter event starts the first tween, so nothing moves between the checks
    // unless the clock is advanced.
    ManualTweenClock clock;
    BoardProminentButton* action = crash->actionButton();
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(action, &enter);
    EXPECT_EQ(action->shownFill().target(), 0.86);
    EXPECT_EQ(action->shownFill().value(), 1);
    clock.advance(0.075);
    // Half-way between 1 and 0.86 is 0.93; a linear fade would be there at 0.075 s, so a lower
    // value shows the ease-out.
    EXPECT_LT(action->shownFill().value(), 0.93) << "an ease-out is past half-way at half the time";
    clock.advance(0.075);
    EXPECT_EQ(action->shownFill().value(), 0.86);

    QTest::mousePress(action, Qt::LeftButton);
    EXPECT_EQ(action->shownScale().target(), 0.97);
    clock.advance(0.03);
    const double pressing = action->shownScale().value();
    EXPECT_LT(pressing, 1);
    QTest::mouseRelease(action, Qt::LeftButton);
    // The clock has not moved since the value was read, so any difference would be a jump at the
    // release.
    EXPECT_EQ(action->shownScale().value(), pressing);
    clock.advance(1);
    EXPECT_EQ(action->shownScale().value(), 1);
    EXPECT_EQ(clicks.actions, 1);
}

TEST(BoardNoticeRow, ActionRunsAndALongDetailGrowsTheRowNotItsWidth) {
    Clicks clicks;
    auto crash = row(crashReportNotice(), true, clicks);
    QTest::mouseClick(crash->actionButton(), Qt::LeftButton);
    EXPECT_EQ(clicks.actions, 1);
    saveBoardGrab(*crash, "notice-crash-dark");

    BoardNotice longNotice = crashReportNotice();
    const int shortHeight = crash->sizeHint().height();
    // The run of 400 letters has no space to break at, so the width limit below holds only if the
    // row does not ask for room for the whole word. The 30 further words add ordinary wrapping.
    longNotice.detail = std::string(40, 'x') + " " + std::string(400, 'y');
    for (int word = 0; word < 30; ++word) longNotice.detail += " words";
    auto tall = row(longNotice, true, clicks);
    EXPECT_LE(tall->sizeHint().width(), 640);
    // Equal heights also pass; the check rules out a row that becomes shorter.
    EXPECT_GE(tall->sizeHint().height(), shortHeight);
    saveBoardGrab(*tall, "notice-long-detail");
}

TEST(LayoutPresetIcon, FreeformLeavesTheFrontWindowsInsideTransparent) {
    qtTestApplication();
    // The pixel positions tested below belong to an icon of size 26 and must be chosen anew if the
    // size changes.
    const QImage image = layoutPresetIconImage(LayoutPreset::freeform, 26, Qt::black);
    // Inside the front window, where the back window's outline would cross it: erased.
    EXPECT_EQ(qAlpha(image.pixel(12, 16)), 0);
    // The back window's left edge and the front window's bottom edge are drawn.
    EXPECT_GT(qAlpha(image.pixel(2, 10)), 0);
    EXPECT_GT(qAlpha(image.pixel(15, 21)), 0);
    const QImage focus = layoutPresetIconImage(LayoutPreset::focus, 26, Qt::black);
    // Alpha runs to 255, so more than 200 means nearly opaque, where an outline alone would leave
    // the middle clear.
    EXPECT_GT(qAlpha(focus.pixel(13, 12)), 200) << "the focused window is filled";
    for (LayoutPreset preset : {LayoutPreset::freeform, LayoutPreset::split, LayoutPreset::masterAndStack,
                                LayoutPreset::grid, LayoutPreset::focus}) {
        LayoutPresetIcon icon(preset, 64, Qt::black);
        // The file name carries the preset's enum number, so reordering the enum renames the
        // pictures.
        saveBoardGrab(icon, "layout-icon-" + std::to_string(static_cast<int>(preset)));
    }
}

}  // namespace
}  // namespace quorvane::testing
