/*
 * Assembles the settings window from a sidebar and a detail column that stacks the update banner,
 * the guard banner and the current page. The constructor subscribes to the router, the root model,
 * the appearance sources and the update controller; their changes lead to a rebuild or refresh
 * method that reads the present state again. A dialog closed by the user reports to the root model
 * first, and the observer of that value then removes it. The children refer to the root model, so
 * the destructor deletes them while it still exists.
 */
#include "ui/settings/SettingsWindow.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "app/AppUpdateController.h"
#include "platform/DesktopAppearanceReading.h"
#include "ui/AppearancePalette.h"
#include "ui/LiteralText.h"
#include "ui/WindowFitting.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/settings/AppUpdateSettingsView.h"
#include "ui/settings/DiagnosticsSettingsPage.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsSidebar.h"
#include "ui/settings/SettingsWindowChrome.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

// The unsaved-changes banner's orange wash.
class GuardBanner : public QWidget {
public:
    using QWidget::QWidget;
    // Set by refreshBanners(), which must also call update(), since a plain field does not trigger
    // a repaint. While false the banner paints no wash.
    bool orange = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!orange) return;
        QPainter painter(this);
        QColor wash(255, 149, 0);
        wash.setAlphaF(0.08f);
        painter.fillRect(rect(), wash);
    }
};

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Wraps `content` in a vertical scroll area, which takes ownership of it. With padding, the
// content goes into an outer widget whose trailing stretch keeps short pages at the top; with 0 it
// is placed directly and brings its own margins. The result has no parent yet.
QWidget* scrolled(QWidget* content, int padding) {
    auto* scroll = new QScrollArea();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    if (padding > 0) {
        auto* padded = new QWidget();
        auto* layout = new QVBoxLayout(padded);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->addWidget(content);
        layout->addStretch();
        content = padded;
    }
    scroll->setWidget(content);
    return scroll;
}

// A page that another part of the application has not provided yet.
QWidget* emptySlot() {
    // Gives callers a real widget to lay out, so they need no null check for an absent page.
    return new QWidget();
}

}  // namespace

// The parameter is moved into `context_` first, so everything below has to read the member and not
// the emptied parameter.
SettingsWindow::SettingsWindow(SettingsWindowContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
    setWindowTitle(QStringLiteral("Quorvane Settings"));
    setObjectName(QStringLiteral("settingsWindow"));
    WorkspaceController::State& workspace =
        const_cast<WorkspaceController::State&>(context_.runtime.workspace().state());
    root_ =
        std::make_unique<SettingsRootModel>(SettingsRootModel::Collaborators{context_.router,
                                                                             workspace.isSwitching,
                                                                             workspace.isUpdatingAssignment,
                                                                             context_.onboarding,
                                                                             {},
                                                                             [this](std::string_view id) {
                                                                                 if (context_.openWindow)
                                                                                     context_.openWindow(id);
                                                                             }});

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    // The sidebar keeps references to both objects, so `root_` has to be created before it and
    // must outlive it.
    sidebar_ = new SettingsSidebar(context_, *root_, this);
    columns->addWidget(sidebar_);
    columns->addWidget(divider(Qt::Vertical, this));
    auto* detail = new QWidget(this);
    detail->setAutoFillBackground(true);
    detail_ = new QVBoxLayout(detail);
    detail_->setContentsMargins(0, 0, 0, 0);
    detail_->setSpacing(0);
    columns->addWidget(detail, 1);

    // Guard banner: a progress row for a running operation, an orange row for unsaved edits.
    auto* banner = new GuardBanner(detail);
    guardBanner_ = banner;
    auto* bannerColumn = new QVBoxLayout(banner);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerColumn->setSpacing(0);
    auto* bannerRow = new QHBoxLayout();
    bannerRow->setContentsMargins(14, 14, 14, 14);
    bannerRow->setSpacing(12);
    auto* progress = new QProgressBar(banner);
    // An empty range turns the bar into a busy indicator, as the operation has no known length.
    progress->setRange(0, 0);
    progress->setFixedSize(16, 16);
    progress->setTextVisible(false);
    guardProgress_ = progress;
    bannerRow->addWidget(progress);
    guardSymbol_ = new QLabel(settingsSymbolGlyph(QStringLiteral("pencil.circle")), banner);
    QPalette orange = guardSymbol_->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
    guardSymbol_->setPalette(orange);
    bannerRow->addWidget(guardSymbol_);
    guardText_ = new QLabel(banner);
    guardText_->setWordWrap(true);
    guardText_->setFont(settingsFont(12));
    bannerRow->addWidget(guardText_, 1);
    bannerRow->addSpacing(8);
    discard_ = SettingsButton::action(QStringLiteral("Discard changes"), false, banner);
    discard_->setToolTip(QStringLiteral("Reload editors from saved settings."));
    QObject::connect(discard_, &QAbstractButton::clicked, this, [this] { root_->discardChanges(); });
    bannerRow->addWidget(discard_);
    bannerColumn->addLayout(bannerRow);
    bannerColumn->addWidget(divider(Qt::Horizontal, banner));
    detail_->addWidget(banner);

    configureSettingsWindow(*this);

    // Shared by the root model and the update controller, because refreshBanners() brings both
    // banners up to date in one pass.
    const auto banners = [this] { refreshBanners(); };
    observation_.keep(root_->subscribe(banners));
    observation_.watch(context_.router.tab(), [this] { rebuildPage(); });
    // A new draft generation replaces the page even when the tab stays the same, so its editors
    // are created afresh.
    observation_.watch(root_->draftGeneration(), [this] { rebuildPage(); });
    observation_.watch(root_->showsFeedback(), [this] { refreshFeedbackSheet(); });
    observation_.watch(root_->feedbackDraft(), [this] { refreshFeedbackSheet(); });
    observation_.watch(root_->onboardingRestartError(), [this] { refreshOnboardingAlert(); });
    observation_.watch(context_.appearance.value(), [this] { applyAppearance(); });
    // The desktop reader is optional; without it applyAppearance() works from a default
    // DesktopAppearance and runs again only when the preference changes.
    if (context_.desktopAppearance != nullptr)
        appearanceSubscription_ =
            context_.desktopAppearance->subscribeToAppearanceChanges([this] { applyAppearance(); });
    if (auto* updates = context_.runtime.collaborators().updates)
        observation_.keep(updates->subscribe(banners));
    // The first pass is made by hand, with the palette set before the page is built; later passes
    // come from the subscriptions above.
    applyAppearance();
    rebuildPage();
    refreshBanners();
}

SettingsWindow::~SettingsWindow() {
    // The pages go with the window: their guards no longer hold the router (it outlives the window).
    root_->pageWillChange();
    // Children first: they refer to the root model.
    appearanceSubscription_ = {};
    // QWidget would delete its children only in its own destructor, after `root_` and the other
    // members are gone. Direct children are enough, as each takes its descendants along, and the
    // dialogs are among them. The list is a copy, so deleting while looping does not disturb it.
    const auto children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) delete child;
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // No sheet is built here: refreshFeedbackSheet() does that when the root model's values
    // change.
    root_->openPendingFeedback();
}

void SettingsWindow::applyAppearance() {
    DesktopAppearance desktop;
    if (context_.desktopAppearance != nullptr) desktop = context_.desktopAppearance->desktopAppearance();
    QPalette palette = appearancePalette(isDarkAppearance(context_.appearance.get(), desktop.prefersDark()));
    // Every control of the window is tinted with the secondary label colour.
    const QColor secondaryLabel = palette.color(QPalette::PlaceholderText);
    // SettingsSwitch fills its track with Highlight when on, so this role also decides the colour
    // of the switches.
    palette.setColor(QPalette::Highlight, secondaryLabel);
    palette.setColor(QPalette::Link, secondaryLabel);
    setPalette(palette);
    // A palette has no room for these two settings, so they travel as dynamic properties on the
    // window.
    setProperty(settingsReduceMotionProperty, desktop.reduceMotion);
    setProperty(settingsIncreasedContrastProperty, desktop.increasedContrast);
    update();
}

// Returns a widget without a parent, which rebuildPage() adopts. A slot with no function yields an
// empty widget. Layouts and rules are given scrolling and 24 points of padding here, while the
// projects page is used just as its slot returns it.
QWidget* SettingsWindow::makePage() {
    const SettingsPageSlots& slots = context_.slots;
    SettingsPageReporting& reports = root_->reports();
    switch (context_.router.tab().get()) {
        case SettingsTab::general:
            generalPage_ = new GeneralSettingsPage(context_, *root_);
            return scrolled(generalPage_, 0);
        case SettingsTab::projects:
            return slots.projects ? slots.projects(reports) : emptySlot();
        case SettingsTab::layouts:
            return scrolled(slots.layouts ? slots.layouts(reports) : emptySlot(), 24);
        case SettingsTab::rules:
            return scrolled(slots.rules ? slots.rules(reports) : emptySlot(), 24);
        case SettingsTab::diagnostics:
            return scrolled(
                new DiagnosticsSettingsPage(context_.runtime, context_.retryAll, context_.slots.inspector),
                0);
    }
    return emptySlot();
}

// Replaces the page in a fixed order: the old one leaves the layout, its reports are dropped, and
// only then is the new one made. If makePage() ran before pageWillChange(), whatever the new page
// had reported by then would be dropped with the old.
void SettingsWindow::rebuildPage() {
    if (page_ != nullptr) {
        detail_->removeWidget(page_);
        page_->hide();
        // The rebuild may have been set off by a control inside this page, so deletion waits for
        // the event loop. Until then the page still exists, which is why it is hidden first.
        page_->deleteLater();
    }
    root_->pageWillChange();
    // Would otherwise point at the page awaiting deletion; makePage() sets it again only for the
    // general tab.
    generalPage_ = nullptr;
    page_ = makePage();
    page_->setParent(detail_->parentWidget());
    detail_->addWidget(page_, 1);
    // Needed because a widget given to an already visible parent stays hidden until it is shown.
    page_->show();
}

void SettingsWindow::refreshBanners() {
    // The update banner, while a release is on offer and was not dismissed.
    auto* updates = context_.runtime.collaborators().updates;
    const auto visible = updates != nullptr ? updates->visibleRelease() : std::nullopt;
    const bool canView = updates != nullptr && updates->canCheck();
    // This method also runs for root model changes that have nothing to do with updates. Comparing
    // with what is on screen keeps the existing banner unless the release or the ability to check
    // has changed, both of which are fixed when a banner is built.
    const bool bannerChanged = visible != shownRelease_ || canView != shownCanView_;
    shownRelease_ = visible;
    shownCanView_ = canView;
    if (bannerChanged && updateBanner_ != nullptr) {
        detail_->removeWidget(updateBanner_);
        updateBanner_->deleteLater();
        updateBanner_ = nullptr;
    }
    // A release is present only when `updates` is not null, so the callbacks below can use the
    // pointer.
    if (bannerChanged && visible) {
        updateBanner_ = new AppUpdateBanner(
            *visible, updates->canCheck(), [updates] { updates->checkForUpdates(); },
            [updates] { updates->setDismissedRelease(updates->availableRelease()); },
            detail_->parentWidget());
        // Index 0 puts it above the guard banner and the page.
        detail_->insertWidget(0, updateBanner_);
    }

    const SettingsRootModel::Banner banner = root_->banner();
    // The constructor stores a GuardBanner here, so the cast holds.
    auto* guard = static_cast<GuardBanner*>(guardBanner_);
    // One kind decides the whole row: an operation shows the progress bar, unsaved changes show
    // the pencil, the discard button and the orange wash, and none hides the banner.
    guard->setVisible(banner.kind != SettingsRootModel::BannerKind::none);
    guard->orange = banner.kind == SettingsRootModel::BannerKind::unsavedChanges;
    guardProgress_->setVisible(banner.kind == SettingsRootModel::BannerKind::operation);
    guardSymbol_->setVisible(guard->orange);
    discard_->setVisible(guard->orange);
    guardText_->setText(QString::fromStdString(banner.text));
    discard_->setEnabled(root_->discardEnabled());
    guard->update();
}

// Brings the sheet in line with two values of the root model, whether feedback is shown and its
// draft, and runs when either changes. It closes the sheet, leaves it alone, or builds a new one.
void SettingsWindow::refreshFeedbackSheet() {
    const bool shows = root_->showsFeedback().get();
    if (!shows) {
        if (feedbackSheet_ != nullptr) {
            // Hands the sheet's draft back to the root model, where the next opening picks it up.
            root_->setFeedbackDraft(sheetDraft_);
            feedbackSheet_->deleteLater();
            feedbackSheet_ = nullptr;
        }
        return;
    }
    // An open sheet that already holds this draft stays as it is; rebuilding it would throw the
    // form away for nothing.
    if (feedbackSheet_ != nullptr && sheetDraft_ == root_->feedbackDraft().get()) return;
    // A new sheet, or a draft handed over while it is open: the form shows the new draft.
    if (feedbackSheet_ != nullptr) feedbackSheet_->deleteLater();
    sheetDraft_ = root_->feedbackDraft().get();
    feedbackSheet_ = new QDialog(this);
    feedbackSheet_->setWindowModality(Qt::WindowModal);
    feedbackSheet_->setObjectName(QStringLiteral("feedbackSheet"));
    // Named after the sidebar's button that opens it, as the window manager shows it.
    feedbackSheet_->setWindowTitle(QStringLiteral("Give feedback"));
    auto* layout = new QVBoxLayout(feedbackSheet_);
    // The form is taller than a small work area leaves: there it scrolls, with room beside it for the scroll
    // bar so that it keeps its width.
    QWidget* form = context_.slots.feedbackForm ? context_.slots.feedbackForm(sheetDraft_) : emptySlot();
    QScrollArea* formScroll = scrollingWhenShort(form, feedbackSheet_);
    formScroll->setAlignment(Qt::AlignHCenter);
    formScroll->setMinimumWidth(form->minimumSizeHint().width() +
                                formScroll->verticalScrollBar()->sizeHint().width());
    layout->addWidget(formScroll);
    // Its whole height where the work area has room (WindowFitting makes it smaller where not), not the two
    // thirds of the screen that the toolkit gives a window it sizes itself.
    feedbackSheet_->resize(feedbackSheet_->sizeHint());
    QObject::connect(feedbackSheet_, &QDialog::finished, this, [this, sheet = feedbackSheet_] {
        // A sheet that was replaced by a newer one may still finish before it is deleted.
        // Comparing the captured pointer ignores it, so it cannot close its successor. For the
        // current sheet, the changed value leads back to the closing branch above.
        if (sheet == feedbackSheet_) root_->setShowsFeedback(false);
    });
    // Returns at once instead of running a nested event loop; the result arrives through
    // `finished`.
    feedbackSheet_->open();
}

void SettingsWindow::refreshOnboardingAlert() {
    const auto& error = root_->onboardingRestartError().get();
    if (!error) {
        if (onboardingAlert_ != nullptr) {
            // Closing the alert can lead here from its own `finished` signal, so it must not be
            // deleted on the spot.
            onboardingAlert_->deleteLater();
            onboardingAlert_ = nullptr;
        }
        return;
    }
    // One box serves as long as an error stands: a second error while it is open only replaces the
    // text below, and the signal is connected once.
    if (onboardingAlert_ == nullptr) {
        onboardingAlert_ =
            new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn’t restart onboarding"), QString(),
                            QMessageBox::NoButton, this);
        onboardingAlert_->setWindowModality(Qt::WindowModal);
        onboardingAlert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
        // Clearing the error in the root model is what removes the box: the observer calls this
        // method again and finds no error.
        QObject::connect(onboardingAlert_, &QDialog::finished, this,
                         [this] { root_->dismissOnboardingRestartAlert(); });
    }
    setLiteralMessage(*onboardingAlert_, QStringLiteral("Couldn’t restart onboarding"),
                      QString::fromStdString(*error));
    onboardingAlert_->open();
}

}  // namespace quorvane
