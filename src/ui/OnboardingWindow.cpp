/*
 * Builds the setup window, a sidebar of phases beside a column with the current step's page, an
 * error line and the primary button, and keeps it up to date. The onboarding controller holds the
 * progress; refresh reads its next step, rebuilds the page if the step changed and updates the
 * other widgets in place. The button and the Return key lead to pressPrimary, which changes the
 * controller or calls a hook and then refreshes. Hooks answer for the rest of the application, and
 * each may be absent. Both columns must be built before the first refresh, which uses their
 * widgets.
 */
#include "ui/OnboardingWindow.h"

#include <QCloseEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/OnboardingController.h"
#include "platform/ReduceMotionReading.h"
#include "ui/LiteralText.h"
#include "ui/WindowFitting.h"
#include "ui/board/BoardQtLook.h"
#include "ui/models/OnboardingFlow.h"
#include "ui/onboarding/OnboardingGlassSurface.h"
#include "ui/onboarding/OnboardingStepBodies.h"
#include "ui/onboarding/OnboardingWorkspacePreview.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsWindowChrome.h"

namespace quorvane {
namespace {

// The length is passed explicitly because a string_view need not end in a null character.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// The narrowest window that shows the sidebar beside the steps.
constexpr int sidebarShownFrom = 860;

// `opacity` runs from 0 for clear to 1 for solid.
QColor white(double opacity) {
    QColor colour(Qt::white);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QLabel* whiteLabel(const QString& value, const QFont& font, double opacity, QWidget* parent) {
    auto* label = makeLiteralLabel(value, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, white(opacity));
    label->setPalette(palette);
    return label;
}

}  // namespace

// What refresh remembers of the page on screen: the step it was built for and the body to update.
// The labels belong to the page's widget tree and stay null when no step is left, which titleText
// relies on.
struct OnboardingWindow::Page {
    std::optional<OnboardingStep> step;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    OnboardingStepBody body;
};

OnboardingWindow::OnboardingWindow(OnboardingController& onboarding, Hooks hooks, QWidget* parent)
    : QWidget(parent), onboarding_(onboarding), hooks_(std::move(hooks)) {
    setWindowTitle(text(onboarding::windowTitle));
    setObjectName(QStringLiteral("onboarding"));
    // Smaller where the display's work area is (WindowFitting): narrower than both columns need, the
    // sidebar gives its room to the steps.
    setMinimumSize(sidebarShownFrom, 480);
    // Opens with the sidebar, since 900 is above the limit of 860; the sidebar's 290 leaves 610
    // for the steps.
    resize(900, 640);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = buildSidebar();
    row->addWidget(sidebar_);
    row->addWidget(buildMainColumn(), 1);
    // Floats above other windows while the application is active, as the settings window does.
    QtFrontWindowLevel::shared().registerWidget(*this);
    makeMovableByBackground(*this);

    connect(primary_, &QPushButton::clicked, this, [this] { pressPrimary(); });
    connect(setUpLater_, &QPushButton::clicked, this, [this] {
        localError_ = onboarding::setUpLater(onboarding_);
        refresh();
    });
    // The callback keeps its own copy of the last step, so stepChanged runs when the step differs
    // and not on each notification.
    std::optional<OnboardingStep> shown = onboarding_.progress().get().nextStep();
    connection_ = onboarding_.subscribe([this, shown]() mutable {
        const auto next = onboarding_.progress().get().nextStep();
        if (next != shown) {
            shown = next;
            // Comes before refresh, so the new page is drawn with the old error cleared and the
            // window list read again.
            stepChanged(next);
        }
        refresh();
    });
    // A window opened on the applications step has its list at once.
    if (shown == OnboardingStep::applications) refreshAdoptionWindows();
    refresh();
}

// Defined here, where Page is a complete type and can be destroyed.
OnboardingWindow::~OnboardingWindow() = default;

// Creates preview_ and the phase labels and symbols, which refresh, stepChanged and setDemoMoved
// use without a null test. Returns the outer frame, so hiding it takes away the glass and the
// content together.
QWidget* OnboardingWindow::buildSidebar() {
    // The glass covers the column; its content scrolls inside it in a window too short for it.
    auto* frame = new QWidget(this);
    frame->setFixedWidth(290);
    OnboardingGlassSurface::install(*frame, true);
    auto* sidebar = new QWidget();
    auto* frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->addWidget(scrollingWhenShort(sidebar, frame));
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(28, 48, 28, 28);
    side->setSpacing(0);

    auto* brand = new QHBoxLayout();
    brand->setSpacing(10);
    auto* icon = new QLabel(sidebar);
    // The pixmap is requested at the screen's pixel ratio: at a ratio of 2, the 28-unit icon gets
    // 56 pixels a side and stays sharp.
    icon->setPixmap(boardSymbolIcon(BoardSymbol::squareGrid, Qt::white, 28)
                        .pixmap(QSize(28, 28), icon->devicePixelRatioF()));
    icon->setFixedSize(28, 28);
    brand->addWidget(icon);
    brand->addWidget(whiteLabel(QStringLiteral("Quorvane"), settingsFont(19, QFont::DemiBold), 1, sidebar));
    brand->addStretch();
    side->addLayout(brand);
    side->addSpacing(24);
    // This stretch and the equal one above the phases share the spare height, so the preview and
    // headline float between the brand and the phases.
    side->addStretch(1);

    preview_ = new OnboardingWorkspacePreview(sidebar);
    preview_->setAccessibleName(text(onboarding::previewAccessibilityLabel));
    side->addWidget(preview_);
    side->addSpacing(28);
    // 25 points where the desktop's font fits the column; smaller where a wider font would clip.
    QFont headline = settingsFont(25, QFont::DemiBold);
    headline.setLetterSpacing(QFont::AbsoluteSpacing, -0.6);
    const QStringList lines = text(onboarding::sidebarHeadline).split(QLatin1Char('\n'));
    // Measures the longest line, because the headline has fixed line breaks and does not wrap.
    const auto widest = [&lines](const QFont& font) {
        qreal width = 0;
        for (const QString& line : lines)
            width = std::max(width, QFontMetricsF(font).horizontalAdvance(line));
        return width;
    };
    // The column's 290 less a margin of 28 on each side leaves 234. The font shrinks a pixel at a
    // time until the widest line fits, and stops at 16 even if it still does not. A font sized in
    // points reports a pixel size of -1 and would skip the loop.
    while (headline.pixelSize() > 16 && widest(headline) > 290 - 56)
        headline.setPixelSize(headline.pixelSize() - 1);
    side->addWidget(whiteLabel(text(onboarding::sidebarHeadline), headline, 1, sidebar));
    side->addSpacing(10);
    auto* tagline = whiteLabel(text(onboarding::sidebarTagline), settingsFont(13), 0.65, sidebar);
    tagline->setWordWrap(true);
    side->addWidget(tagline);
    side->addSpacing(32);
    side->addStretch(1);

    // The rows start without text or symbol; refresh fills them in. It indexes these arrays by the
    // result of phaseRows, which must not hold more than phaseCount entries.
    for (int index = 0; index < onboarding::phaseCount; ++index) {
        auto* phaseRow = new QHBoxLayout();
        phaseRow->setSpacing(12);
        phaseSymbols_[index] = new QLabel(sidebar);
        phaseSymbols_[index]->setFixedSize(16, 16);
        phases_[index] = whiteLabel(QString(), settingsFont(13), 0.95, sidebar);
        phaseRow->addWidget(phaseSymbols_[index]);
        phaseRow->addWidget(phases_[index], 1);
        side->addLayout(phaseRow);
        if (index + 1 < onboarding::phaseCount) side->addSpacing(17);
    }
    return frame;
}

QWidget* OnboardingWindow::buildMainColumn() {
    auto* main = new QWidget(this);
    OnboardingGlassSurface::install(*main, false);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerRow = new QHBoxLayout();
    headerRow->setContentsMargins(36, 24, 36, 20);
    header_ = new QLabel(main);
    header_->setFont(settingsFont(12));
    header_->setForegroundRole(QPalette::PlaceholderText);
    headerRow->addWidget(header_);
    headerRow->addStretch();
    setUpLater_ = new QPushButton(text(onboarding::setUpLaterTitle), main);
    setUpLater_->setFlat(true);
    setUpLater_->setToolTip(text(onboarding::setUpLaterHelp));
    headerRow->addWidget(setUpLater_);
    column->addLayout(headerRow);

    scroll_ = new QScrollArea(main);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    // The page has the only stretch in this column, so a long step scrolls while the header, error
    // line and button bar stay in place.
    column->addWidget(scroll_, 1);

    error_ = makeLiteralLabel(QString(), main);
    error_->setWordWrap(true);
    error_->setContentsMargins(36, 12, 36, 12);
    error_->setFont(settingsFont(12));
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(220, 38, 38));
    error_->setPalette(red);
    column->addWidget(error_);

    auto* divider = new QFrame(main);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(36, 22, 36, 22);
    bar->setSpacing(16);
    progress_ = new QProgressBar(main);
    // A range with equal ends turns the bar into a busy indicator without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(48, 8);
    progress_->hide();
    bar->addWidget(progress_);
    hint_ = new QLabel(main);
    hint_->setFont(settingsFont(10));
    hint_->setWordWrap(true);
    hint_->setForegroundRole(QPalette::PlaceholderText);
    bar->addWidget(hint_);
    bar->addStretch();
    bar->addSpacing(8);
    primary_ = new QPushButton(main);
    primary_->setDefault(true);
    primary_->setMinimumHeight(32);
    bar->addWidget(primary_);
    column->addLayout(bar);
    return main;
}

// An error belongs to the step it arose on, so it goes when the step changes. Nothing is redrawn
// here; the caller refreshes afterwards.
void OnboardingWindow::stepChanged(std::optional<OnboardingStep> next) {
    localError_.reset();
    if (next == OnboardingStep::applications) {
        refreshAdoptionWindows();
    } else if (next == OnboardingStep::welcome) {
        // Setup started again: the view state of the last walk goes.
        demoMoved_ = false;
        // The second argument is the one for which setDemoMoved passes the reduced-motion setting,
        // here always on.
        preview_->setAlternate(false, true);
        adoption_.reset();
    }
}

// Builds the page for the current step and swaps it into the scroll area. Content that changes
// within a step is left to body.update, which refresh calls next.
void OnboardingWindow::rebuildPage() {
    auto page = std::make_unique<Page>();
    page->step = onboarding_.progress().get().nextStep();
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(36, 12, 36, 12);
    column->setSpacing(24);
    // With no step left there is no heading, and the body is made for an empty step.
    if (page->step) {
        auto* heading = new QVBoxLayout();
        heading->setSpacing(12);
        const auto words = onboarding::stepHeading(*page->step);
        page->title = new QLabel(text(words.title), content);
        QFont titleFont = settingsFont(30, QFont::DemiBold);
        titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.7);
        page->title->setFont(titleFont);
        page->title->setWordWrap(true);
        page->title->setAccessibleDescription(QStringLiteral("heading"));
        page->subtitle = new QLabel(text(words.subtitle), content);
        page->subtitle->setFont(settingsFont(14));
        page->subtitle->setForegroundRole(QPalette::PlaceholderText);
        page->subtitle->setWordWrap(true);
        heading->addWidget(page->title);
        heading->addWidget(page->subtitle);
        column->addLayout(heading);
    }
    page->body = makeOnboardingStepBody(*this, page->step);
    column->addWidget(page->body.widget);
    column->addStretch();
    // A fresh page, scrolled to the top; the old one goes once its own signals are done.
    if (QWidget* old = scroll_->takeWidget()) {
        // Kept as a hidden child until then, so it never outlives the window.
        old->setParent(this);
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(content);
    // The column's surface shows through the page.
    content->setAutoFillBackground(false);
    scroll_->verticalScrollBar()->setValue(0);
    page_ = content;
    pageState_ = std::move(page);
}

// Brings the widgets in line with the controller, the hooks and the local error. It can be called
// after any change, since it reads the state afresh and adds nothing to what is already there.
void OnboardingWindow::refresh() {
    const auto next = onboarding_.progress().get().nextStep();
    // Rebuilding only for a new step keeps the scroll position and the state of the page's
    // controls while other things change.
    if (!pageState_ || pageState_->step != next) rebuildPage();
    const auto rows = onboarding::phaseRows(next);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool upcoming = rows[i].state == onboarding::PhaseState::upcoming;
        phases_[i]->setText(text(rows[i].title));
        phases_[i]->setAccessibleName(QString::fromStdString(rows[i].accessibilityLabel));
        phases_[i]->setFont(settingsFont(
            13, rows[i].state == onboarding::PhaseState::current ? QFont::DemiBold : QFont::Normal));
        QPalette palette = phases_[i]->palette();
        palette.setColor(QPalette::WindowText, white(upcoming ? 0.58 : 0.95));
        phases_[i]->setPalette(palette);
        phaseSymbols_[i]->setPixmap(
            onboardingSymbolIcon(rows[i].symbolName, white(upcoming ? 0.58 : 0.95), 16).pixmap(16, 16));
    }
    header_->setText(QString::fromStdString(onboarding::phaseLabel(next)));
    setUpLater_->setVisible(next.has_value());
    // A body may come without an update function.
    if (pageState_->body.update) pageState_->body.update();

    // Two sources share one line: the text kept by this window and the controller's own message.
    const auto error = onboarding::errorLine(localError_, onboarding_.errorMessage().get());
    error_->setVisible(error.has_value());
    error_->setText(error ? QString::fromStdString(*error) : QString());
    if (error) error_->setAccessibleName(QString::fromStdString(onboarding::errorAccessibilityLabel(*error)));

    const auto button = currentButton();
    primary_->setText(text(button.title));
    primary_->setEnabled(!button.isDisabled);
    hint_->setText(button.hint ? text(*button.hint) : QString());
    // Hidden when there is no hint, so that the empty label takes no room in the bar.
    hint_->setVisible(button.hint.has_value());
}

// Disables the whole window and not just the button, so no control on the page can start a second
// action. working_ is set before refresh, so bodies that ask for it see the new value.
void OnboardingWindow::setWorking(bool working) {
    working_ = working;
    setEnabled(!working);
    progress_->setVisible(working);
    refresh();
}

// This query and the four after it run the whole buttonInputs hook each time, so their answers are
// current and not cached. Without the hook, permission counts as missing.
bool OnboardingWindow::permissionTrusted() const {
    return hooks_.buttonInputs && hooks_.buttonInputs().permissionTrusted;
}

std::optional<std::string> OnboardingWindow::windowManagerName() const {
    if (!hooks_.buttonInputs) return std::nullopt;
    return hooks_.buttonInputs().windowManagerName;
}

WindowManagerAbilities OnboardingWindow::windowManagerAbilities() const {
    if (!hooks_.buttonInputs) return {};
    return hooks_.buttonInputs().windowManagerAbilities;
}

// A missing hook counts as a tray host being present, the opposite of the other yes-or-no queries.
bool OnboardingWindow::trayHostPresent() const {
    return !hooks_.buttonInputs || hooks_.buttonInputs().trayHostPresent;
}

bool OnboardingWindow::admitsExplicitCommands() const {
    return hooks_.buttonInputs && hooks_.buttonInputs().admitsExplicitCommands;
}

void OnboardingWindow::setDemoMoved(bool moved) {
    demoMoved_ = moved;
    // Without a reduced-motion source the setting counts as off.
    preview_->setAlternate(moved, hooks_.pages.reduceMotion && hooks_.pages.reduceMotion->reduceMotion());
    refresh();
}

void OnboardingWindow::refreshAdoptionWindows() {
    // Without a source the model is refreshed with an empty list, which clears earlier candidates
    // instead of leaving them.
    adoption_.refresh(hooks_.pages.adoptionCandidates ? hooks_.pages.adoptionCandidates()
                                                      : std::vector<WindowDescriptor>{});
    // During construction there is no page yet; the constructor's own refresh then draws the list.
    if (pageState_) refresh();
}

void OnboardingWindow::openSettingsTab(SettingsTab tab) {
    if (hooks_.pages.openSettingsTab) hooks_.pages.openSettingsTab(tab);
}

void OnboardingWindow::returnToPreviousProject() {
    if (hooks_.pages.returnToPreviousProject) hooks_.pages.returnToPreviousProject();
}

void OnboardingWindow::checkAccessibilityAgain() {
    if (hooks_.pages.checkAccessibilityAgain) hooks_.pages.checkAccessibilityAgain();
    // Redraws even when the check changed no value that the window follows.
    refresh();
}

// Both refresh and pressPrimary take the button from here, so its label and its action follow the
// same rules. The next step and the presence of destinations overwrite whatever the hook supplied,
// because this window knows them first hand.
onboarding::PrimaryButton OnboardingWindow::currentButton() const {
    onboarding::PrimaryButtonInputs inputs =
        hooks_.buttonInputs ? hooks_.buttonInputs() : onboarding::PrimaryButtonInputs{};
    inputs.next = onboarding_.progress().get().nextStep();
    inputs.hasDestinations = !adoption_.destinations().empty();
    return onboarding::primaryButton(inputs);
}

// The button is worked out again at the press, since the state behind it may have changed after it
// was drawn. working_ is tested too, because disabling the window does not stop a direct call.
void OnboardingWindow::pressPrimary() {
    const auto next = onboarding_.progress().get().nextStep();
    const auto button = currentButton();
    if (button.isDisabled || working_) return;
    switch (button.action) {
        case onboarding::PrimaryAction::close:
            close();
            return;
        case onboarding::PrimaryAction::completeStep:
        case onboarding::PrimaryAction::completeStepWithShortcuts:
            // Dereferencing `next` requires that primaryButton gives these two actions only while
            // a step remains. If completing the step notifies the subscription, stepChanged clears
            // localError_ first; the assignment follows, so a returned error survives.
            localError_ = onboarding::completeStep(onboarding_, *next, button.action);
            break;
        case onboarding::PrimaryAction::firstSwitch:
        case onboarding::PrimaryAction::finish:
            // An action that starts a task returns no error here, which also clears the text left
            // by an earlier attempt.
            if (hooks_.perform) localError_ = hooks_.perform(button.action);
            break;
    }
    refresh();
}

// Qt lets a default button answer Return only inside a dialog, and this is a plain widget, so both
// Return and the keypad's Enter are handled here. With the button disabled the key goes to the
// base class.
void OnboardingWindow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && primary_->isEnabled()) {
        primary_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// At a width of 860 the sidebar shows; at 859 it is hidden and the layout gives its 290 to the
// steps.
void OnboardingWindow::resizeEvent(QResizeEvent* event) {
    sidebar_->setVisible(width() >= sidebarShownFrom);
    QWidget::resizeEvent(event);
}

// Closing by the primary button and by the title bar both arrive here, so a repeated setup run is
// ended either way.
void OnboardingWindow::closeEvent(QCloseEvent* event) {
    onboarding_.leaveRerun();
    QWidget::closeEvent(event);
}

QString OnboardingWindow::headerText() const {
    return header_->text();
}
QString OnboardingWindow::titleText() const {
    if (pageState_->title) return pageState_->title->text();
    // The completion page has no heading label, so its title is looked up by object name in the
    // page.
    const auto* card = page_->findChild<QLabel*>(QStringLiteral("completionTitle"));
    return card ? card->text() : QString();
}
QString OnboardingWindow::errorText() const {
    // isHidden reports whether the label itself was hidden, so the answer also holds before the
    // window is shown, when isVisible would be false.
    return error_->isHidden() ? QString() : error_->text();
}
// Returns the spoken label that refresh sets, not the shorter title on screen; `index` must be
// below phaseCount.
QString OnboardingWindow::phaseText(int index) const {
    return phases_[index]->accessibleName();
}
QString OnboardingWindow::hintText() const {
    return hint_->isHidden() ? QString() : hint_->text();
}
bool OnboardingWindow::showsProgress() const {
    return !progress_->isHidden();
}

}  // namespace quorvane
