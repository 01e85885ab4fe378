/*
 * Lays out the general settings as a column of cards and binds them to the runtime, the appearance
 * setting and the settings root. A control only passes the user's choice on; what it displays is
 * written by refresh, which runs whenever one of the observed sources reports a change. Rarely
 * needed parts sit in disclosure groups that receive functions for building their content. The
 * permissions part keeps an observation of its own, tied to the life of its widgets, while the
 * rest share the page's. Startup and update controllers are optional, and the page has a fallback
 * for each.
 */
#include "ui/settings/GeneralSettingsPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/AccessibilityPermissionController.h"
#include "app/AppRuntimeController.h"
#include "app/AppUpdateController.h"
#include "app/LaunchAtLoginController.h"
#include "async/TaskHandle.h"
#include "platform/AccessibilityTrustProviding.h"
#include "ui/models/AppearancePreference.h"
#include "ui/models/GeneralSettingsContent.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/models/SettingsSwitchOption.h"
#include "ui/settings/AppUpdateSettingsView.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsSlidingSwitcher.h"
#include "ui/settings/SettingsToggleRow.h"
#include "ui/settings/SettingsWindowContext.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

// The position in these lists is the segment index: onSelect turns an index into a value and
// refresh turns the value back into an index. They are also referred to by the switchers for as
// long as those exist, so they must not become local variables.
const std::vector<AppearancePreference> appearanceOptions{
    AppearancePreference::system, AppearancePreference::light, AppearancePreference::dark};
const std::vector<DockVisibilityPreference> dockOptions{DockVisibilityPreference::menuBarOnly,
                                                        DockVisibilityPreference::menuBarAndDock};

// Finds the first position of the value, so with the theme list dark gives 2. A value that is not
// in the list gives an empty result, which refresh passes on to the switcher as it is.
template <class Option>
std::optional<std::size_t> indexOf(const std::vector<Option>& options, Option value) {
    for (std::size_t index = 0; index < options.size(); ++index)
        if (options[index] == value) return index;
    return std::nullopt;
}

// The switcher keeps a reference to the options rather than a copy, so the list must outlive it.
// The list must also have at least one entry, because the fallback below takes the first.
template <class Option>
SettingsSlidingSwitcher* makeSwitcher(const QString& label, const std::vector<Option>& options,
                                      QWidget* parent) {
    auto* switcher = new SettingsSlidingSwitcher(
        label, options.size(),
        [&options](std::size_t index) {
            // An index past the end falls back to the first option: with three themes, index 3
            // yields the segments with system selected.
            return settingsSwitchSegments(options, index < options.size() ? options[index] : options.front());
        },
        parent);
    // The same fixed width for each switcher makes the rows line up, although one has three
    // segments and the other two.
    switcher->setFixedWidth(280);
    return switcher;
}

// Moves the control into the new row, so the row owns it from here on, whatever parent it was
// created with. The stretch keeps the title at the left and the control at the right.
QWidget* labelledRow(const QString& title, QWidget* control, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(title, row));
    line->addStretch();
    control->setParent(row);
    line->addWidget(control);
    return row;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

}  // namespace

// Builds the cards from top to bottom, then subscribes, then refreshes once. The order matters
// because refresh writes to controls from several cards, including the update caption that
// makeSectionsCard creates.
GeneralSettingsPage::GeneralSettingsPage(SettingsWindowContext& context, SettingsRootModel& root,
                                         QWidget* parent)
    : QWidget(parent), context_(context), root_(root) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    auto* pageColumn = new QWidget(this);
    // The column stops growing at 720; with the margins of 24 on both sides, a page wider than 768
    // gets empty space instead of longer rows.
    pageColumn->setMaximumWidth(720);
    outer->addWidget(pageColumn);
    auto* column = new QVBoxLayout(pageColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    AppRuntimeController& runtime = context.runtime;

    // Appearance.
    auto* appearance = new SettingsControlGroup(
        QStringLiteral("Appearance"), QStringLiteral("Choose a fixed look or follow the system appearance."),
        pageColumn);
    theme_ = makeSwitcher(QStringLiteral("Theme"), appearanceOptions, appearance);
    // Only stores the choice. The page watches the same appearance value, so the switcher is
    // brought in line through refresh, also when the value is changed elsewhere.
    theme_->onSelect = [this](std::size_t index) { context_.appearance.set(appearanceOptions[index]); };
    appearance->content()->addWidget(labelledRow(QStringLiteral("Theme"), theme_, appearance));
    appearance->content()->addWidget(divider(appearance));
    dock_ = makeSwitcher(QStringLiteral("Show Quorvane in"), dockOptions, appearance);
    dock_->onSelect = [this](std::size_t index) { context_.runtime.setDockVisibility(dockOptions[index]); };
    appearance->content()->addWidget(labelledRow(QStringLiteral("Show Quorvane in"), dock_, appearance));
    column->addWidget(appearance);

    // Onboarding.
    auto* onboarding = new SettingsControlGroup(
        QStringLiteral("Onboarding"),
        QStringLiteral("Walk through Quorvane again. Your existing projects and preferences are kept."),
        pageColumn);
    rerun_ = SettingsButton::action(QStringLiteral("Rerun onboarding…"), false, onboarding);
    rerun_->setSymbol(QStringLiteral("arrow.clockwise"));
    rerun_->setControlSize(SettingsControlSize::large);
    QObject::connect(rerun_, &QAbstractButton::clicked, this, [this] { root_.restartOnboarding(); });
    onboarding->content()->addWidget(rerun_, 0, Qt::AlignLeft);
    // Starts empty; refresh fills it with the reason why onboarding cannot be restarted and hides
    // it when there is none.
    blocker_ = makeSettingsCaption(QString(), onboarding);
    onboarding->content()->addWidget(blocker_);
    column->addWidget(onboarding);

    // Startup & window management.
    auto* startup =
        new SettingsControlGroup(QStringLiteral("Startup & window management"), QString(), pageColumn);
    launchAtLogin_ = new SettingsToggleRow(QStringLiteral("Launch at login"), std::nullopt, startup);
    // Changing the login setting is asynchronous, so the work is started on the main executor and
    // the handler returns at once. The outcome reaches the toggle and the error caption through
    // the controller's subscription. Without a controller nothing is started, and refresh keeps
    // the toggle disabled.
    launchAtLogin_->onToggled = [this](bool on) {
        if (auto* login = context_.runtime.collaborators().launchAtLogin)
            spawn(context_.runtime.collaborators().main, login->setEnabled(on));
    };
    startup->content()->addWidget(launchAtLogin_);
    launchAtLoginError_ = makeSettingsCaption(QString(), startup);
    QPalette red = launchAtLoginError_->palette();
    red.setColor(QPalette::WindowText, QColor(255, 59, 48));
    launchAtLoginError_->setPalette(red);
    // Selects the palette entry that was just made red; if the caption drew with another role, the
    // new colour would have no effect.
    launchAtLoginError_->setForegroundRole(QPalette::WindowText);
    startup->content()->addWidget(launchAtLoginError_);
    startup->content()->addWidget(divider(startup));
    notchboard_ = new SettingsToggleRow(
        QStringLiteral("Enable Notchboard"),
        QStringLiteral("Drag a window to the top centre of a display to choose its project or placement."),
        startup);
    notchboard_->onToggled = [this](bool on) { context_.runtime.setNotchboardEnabled(on); };
    startup->content()->addWidget(notchboard_);
    startup->content()->addWidget(divider(startup));
    pause_ = new SettingsToggleRow(QStringLiteral("Pause window management"), std::nullopt, startup);
    pause_->onToggled = [this](bool on) { context_.runtime.setPaused(on); };
    startup->content()->addWidget(pause_);
    column->addWidget(startup);

    column->addWidget(makeSectionsCard());
    column->addStretch();

    // These are the sources refresh reads, so a new value shown on the page needs a subscription
    // here as well, or it will go stale. The observation is a member, which ties the callbacks
    // that use this page to the page's own lifetime.
    const auto refreshPage = [this] { refresh(); };
    observation_.keep(root_.subscribe(refreshPage));
    observation_.watch(context.appearance.value(), refreshPage);
    observation_.watch(runtime.dockVisibility(), refreshPage);
    observation_.watch(runtime.notchboardEnabled(), refreshPage);
    observation_.watch(runtime.isPaused(), refreshPage);
    observation_.watch(runtime.capabilityPolicy(), refreshPage);
    if (auto* login = runtime.collaborators().launchAtLogin) observation_.keep(login->subscribe(refreshPage));
    if (auto* updates = runtime.collaborators().updates) observation_.keep(updates->subscribe(refreshPage));
    refresh();
}

// Puts four collapsible sections into one card. Their content is passed as functions, so the
// lookups inside those functions happen when the content is built and not when the page is.
QWidget* GeneralSettingsPage::makeSectionsCard() {
    auto* card = new SettingsControlGroup(QString(), QString(), this);
    // The card gives up its own margins so that the dividers run from edge to edge; each section's
    // holder adds the padding of 12 and 8 back.
    card->layout()->setContentsMargins(0, 0, 0, 0);
    card->content()->setSpacing(0);
    // Reference captures are fine for this helper because it is called only within this function.
    // The builder it passes on lives longer, so that one takes the content function by value.
    const auto addSection = [&](QWidget* label, std::function<QWidget*()> content, bool first) {
        // The divider goes above a section, and the first one skips it so the card does not open
        // with a line.
        if (!first) card->content()->addWidget(divider(card));
        auto* holder = new QWidget(card);
        auto* padded = new QVBoxLayout(holder);
        padded->setContentsMargins(12, 8, 12, 8);
        padded->addWidget(new SettingsDisclosureGroup(
            label,
            [content = std::move(content)] {
                auto* body = new QWidget();
                auto* inner = new QVBoxLayout(body);
                inner->setContentsMargins(0, 12, 0, 0);
                inner->addWidget(content());
                return body;
            },
            holder));
        card->content()->addWidget(holder);
    };
    // Stands in for a slot that was not provided, so the section still opens, with nothing in it.
    const auto emptySlot = [] { return new QWidget(); };
    const auto& slots = context_.slots;
    addSection(new QLabel(QStringLiteral("Window animations")),
               slots.windowAnimations ? slots.windowAnimations : std::function<QWidget*()>(emptySlot), true);
    addSection(
        new QLabel(QStringLiteral("Displays & saved setups")),
        [this]() -> QWidget* {
            // The slot is looked up each time the content is built. It receives the root's
            // reporting object, through which the section can tell the page about unsaved drafts.
            if (context_.slots.displayArrangement) return context_.slots.displayArrangement(root_.reports());
            return new QWidget();
        },
        false);
    addSection(
        new QLabel(QStringLiteral("Permissions & privacy")), [this] { return makePermissionsSection(); },
        false);
    // This section's label is a small row instead of plain text, with room for the update caption
    // at the right. Because the caption belongs to the label and not to the content, refresh can
    // write to it whether or not the content has been built.
    auto* updatesLabel = new QWidget();
    auto* updatesRow = new QHBoxLayout(updatesLabel);
    updatesRow->setContentsMargins(0, 0, 0, 0);
    updatesRow->addWidget(new QLabel(QStringLiteral("About & updates"), updatesLabel));
    updatesRow->addStretch();
    updateAvailable_ = makeSettingsCaption(QStringLiteral("Update available"), updatesLabel);
    updatesRow->addWidget(updateAvailable_);
    addSection(
        updatesLabel,
        [this]() -> QWidget* {
            if (auto* updates = context_.runtime.collaborators().updates)
                return new AppUpdateSettingsView(*updates);
            return new QWidget();
        },
        false);
    return card;
}

// Builds a new, self-contained group on each call and stores no pointer to it in the page, so it
// can be built again after an earlier one was destroyed. The permission and trust objects are held
// by reference and must outlive the group.
QWidget* GeneralSettingsPage::makePermissionsSection() {
    auto* group = new SettingsControlGroup(
        QStringLiteral("Access on this computer"),
        QStringLiteral("Your workspace, window titles and document paths stay on this computer."));
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(new QLabel(QStringLiteral("Window manager"), group));
    row->addStretch();
    auto* state = new QLabel(group);
    row->addWidget(state);
    group->content()->addLayout(row);
    auto* check = SettingsButton::action(QStringLiteral("Check again"), false, group);
    group->content()->addWidget(check, 0, Qt::AlignLeft);
    AccessibilityPermissionController& permission = context_.runtime.permission();
    AccessibilityTrustProviding& trust = context_.runtime.collaborators().trust;
    // The click only feeds a fresh trust check into the permission controller; the text changes
    // when the watched status does. Using the group as context ends the connection together with
    // the group.
    QObject::connect(check, &QAbstractButton::clicked, group, [&permission, &trust] {
        permission.update(checkedPermissionStatus(trust.isTrusted(false)), "user");
    });
    // Captures the widget pointers by value because a copy of this function stays in the
    // observation after the method has returned.
    const auto show = [state, check, &permission](AccessibilityPermissionController::Status status) {
        const PermissionRow model = permissionRow(status, permission.windowManagerName());
        state->setText(settingsSymbolGlyph(QString::fromStdString(model.symbol)) + QStringLiteral(" ") +
                       QString::fromStdString(model.title));
        check->setVisible(model.showsButtons);
    };
    show(permission.status().get());
    // The observation has no parent to delete it, so the group's destroyed signal does. If it
    // lived on, the next status change would write to labels that no longer exist.
    auto* holder = new SettingsObservation();
    holder->watch(permission.status(), [&permission, show] { show(permission.status().get()); });
    QObject::connect(group, &QObject::destroyed, [holder] { delete holder; });
    return group;
}

// Copies the current state of each source into the controls, without asking which one changed.
// Several subscriptions may therefore call it in a row with the same result.
void GeneralSettingsPage::refresh() {
    AppRuntimeController& runtime = context_.runtime;
    theme_->setSelection(indexOf(appearanceOptions, context_.appearance.get()));
    dock_->setSelection(indexOf(dockOptions, runtime.dockVisibility().get()));

    // One optional drives three things: with a reason the button is disabled and the caption shows
    // the text, without one the button is enabled and the caption is emptied and hidden.
    const auto reason = root_.onboardingRestartBlocker();
    rerun_->setEnabled(!reason);
    blocker_->setVisible(reason.has_value());
    blocker_->setText(reason ? QString::fromStdString(*reason) : QString());

    if (auto* login = runtime.collaborators().launchAtLogin) {
        const LaunchAtLoginRows rows =
            launchAtLoginRows(login->status(), login->errorMessage(), login->isUpdating());
        launchAtLogin_->setOn(rows.isOn);
        launchAtLogin_->setEnabled(rows.toggleEnabled);
        launchAtLoginError_->setVisible(rows.errorText.has_value());
        launchAtLoginError_->setText(rows.errorText ? QString::fromStdString(*rows.errorText) : QString());
    } else {
        // With no login controller there is no state to show, so the toggle is locked and an error
        // caption cannot remain visible.
        launchAtLogin_->setEnabled(false);
        launchAtLoginError_->hide();
    }
    notchboard_->setOn(runtime.notchboardEnabled().get());
    pause_->setOn(runtime.isPaused().get());
    // Depends on the paused state as well as the capability policy, which is why the page watches
    // both.
    pause_->setEnabled(pauseToggleEnabled(runtime.isPaused().get(),
                                          runtime.capabilityPolicy().get().admitsExplicitCommands));
    const auto* updates = runtime.collaborators().updates;
    // The null check has to come first, since the update controller is optional; without it, as
    // with no available release, the caption stays hidden.
    updateAvailable_->setVisible(updates != nullptr && updates->availableRelease().has_value());
}

}  // namespace quorvane
