/*
 * Builds the settings section for the installed version and its updates, the banner for a new
 * release and the dialog of notices. The section lays out its fixed rows once; refresh empties
 * updatePart_ and fills it again from one content value whenever the controller signals. Its
 * controls call the controller directly and keep no update state of their own. The banner knows no
 * controller and reports its clicks through callbacks.
 */
#include "ui/settings/AppUpdateSettingsView.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/AppUpdateController.h"
#include "ui/models/AppUpdateSettingsContent.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsToggleRow.h"

namespace quorvane {

// A program in /opt/quorvane/bin looks for
// /opt/quorvane/bin/../share/quorvane/Acknowledgements.txt; the ".." is left in the path.
std::filesystem::path acknowledgementsPath() {
    const std::filesystem::path installed =
        std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "share" /
        "quorvane" / "Acknowledgements.txt";
    // With an error code the check does not throw: a path that cannot be examined counts as
    // absent.
    std::error_code error;
    if (std::filesystem::exists(installed, error)) return installed;
#ifdef QV_ACKNOWLEDGEMENTS_SOURCE
    return QV_ACKNOWLEDGEMENTS_SOURCE;
#else
    // Returned although it was not found. The dialog shows its missing-text message when reading
    // yields nothing.
    return installed;
#endif
}

namespace {

// Plain text keeps error messages and other passed-in strings literal, so angle brackets in them
// are not taken for markup.
QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = makeSettingsCaption(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Empties a layout without destroying it. takeAt hands the item over to the caller, hence the
// delete.
void clearLayout(QLayout& layout) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        // Deferred because a refresh may be set off from a handler of one of these very widgets,
        // which must outlive its own signal.
        if (QWidget* widget = item->widget()) widget->deleteLater();
        // A nested layout is its own item: it is emptied first and then destroyed by the delete
        // below.
        if (QLayout* inner = item->layout()) clearLayout(*inner);
        delete item;
    }
}

}  // namespace

// updatePart_ starts without a parent and joins the group through addLayout. That has to happen
// before the first refresh, so that the widgets added there get a parent from the layout.
AppUpdateSettingsView::AppUpdateSettingsView(AppUpdateController& updates, QWidget* parent)
    : QWidget(parent), updates_(updates), updatePart_(new QVBoxLayout()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* group = new SettingsControlGroup(QStringLiteral("About Quorvane"), QString(), this);
    outer->addWidget(group);

    auto* form = new QFormLayout();
    auto* version = new QLabel(QString::fromStdString(appVersionText(updates.installed())), group);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    version->setObjectName(QStringLiteral("installedVersion"));
    form->addRow(QStringLiteral("Installed version"), version);
    auto* notices = SettingsButton::action(QStringLiteral("Acknowledgements…"), false, group);
    QObject::connect(notices, &QAbstractButton::clicked, this, [this] {
        // One dialog at a time: a click while it exists opens that one again instead of building a
        // second.
        if (acknowledgements_ == nullptr) {
            acknowledgements_ = new AcknowledgementsDialog(this);
            QObject::connect(acknowledgements_, &QDialog::finished, this, [this] {
                // The dialog is still emitting finished here, so its deletion waits for the event
                // loop. Clearing the pointer makes the next click build a new dialog, which reads
                // the notices again.
                acknowledgements_->deleteLater();
                acknowledgements_ = nullptr;
            });
        }
        // open returns at once, so the view goes on handling controller signals while the dialog
        // is up.
        acknowledgements_->open();
    });
    form->addRow(QStringLiteral("Open-source software"), notices);
    group->content()->addLayout(form);
    auto* divider = new QFrame(group);
    divider->setFrameShape(QFrame::HLine);
    group->content()->addWidget(divider);
    updatePart_->setSpacing(10);
    group->content()->addLayout(updatePart_);
    subscription_ = updates_.subscribe([this] { refresh(); });
    // Fills the part for the first time; later fills come through the subscription.
    refresh();
}

void AppUpdateSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done at show and not in the constructor, because one view can be hidden and shown many
    // times.
    updates_.refreshAutomaticSettings();
}

// Rebuilds the part instead of updating its widgets, so pointers to them must not be kept across a
// refresh. The new widgets are created without a parent and get one when they are added to the
// layout.
void AppUpdateSettingsView::refresh() {
    clearLayout(*updatePart_);
    const AppUpdateSettingsContent content = appUpdateSettingsContent(updates_);
    // An available release takes precedence: the unavailable text appears only without one, and
    // with neither text nothing is added.
    if (content.availableText) {
        auto* available = new QLabel(settingsSymbolGlyph(QStringLiteral("arrow.down.circle")) +
                                     QStringLiteral("  ") + QString::fromStdString(*content.availableText));
        updatePart_->addWidget(available);
        auto* view = SettingsButton::action(QStringLiteral("View update…"));
        view->setEnabled(content.viewUpdateEnabled);
        // Viewing the update and checking for updates make the same controller call.
        QObject::connect(view, &QAbstractButton::clicked, this, [this] { updates_.checkForUpdates(); });
        updatePart_->addWidget(view);
    } else if (content.unavailableText) {
        updatePart_->addWidget(captionLabel(QString::fromStdString(*content.unavailableText), nullptr));
    }
    if (content.showsServiceControls) {
        auto* check = SettingsButton::action(QStringLiteral("Check for Updates…"));
        check->setEnabled(content.checkEnabled);
        QObject::connect(check, &QAbstractButton::clicked, this, [this] { updates_.checkForUpdates(); });
        updatePart_->addWidget(check);
        auto* checks = new SettingsToggleRow(QStringLiteral("Automatically check for updates"), std::nullopt);
        // The state is set before onToggled is attached, so filling in the switch cannot be
        // reported back to the controller as a user's change. The download switch below keeps the
        // same order.
        checks->setOn(content.automaticallyChecks);
        checks->onToggled = [this](bool on) { updates_.setAutomaticallyChecks(on); };
        updatePart_->addWidget(checks);
        auto* downloads =
            new SettingsToggleRow(QStringLiteral("Automatically download updates"), std::nullopt);
        downloads->setOn(content.automaticallyDownloads);
        downloads->setEnabled(content.downloadSwitchEnabled);
        downloads->onToggled = [this](bool on) { updates_.setAutomaticallyDownloads(on); };
        updatePart_->addWidget(downloads);
        updatePart_->addWidget(
            captionLabel(QStringLiteral("Downloaded updates can install when Quorvane quits."), nullptr));
    }
    // Independent of the branches above, so a failure also shows beside an available release, as
    // the last row.
    if (content.errorMessage)
        updatePart_->addWidget(captionLabel(QString::fromStdString(*content.errorMessage), nullptr));
}

// The outer margins belong to the banner and the inner ones to row_, whose geometry paintEvent
// uses for the card.
AppUpdateBanner::AppUpdateBanner(const AppVersion& release, bool canViewUpdate,
                                 std::function<void()> onViewUpdate, std::function<void()> onDismiss,
                                 QWidget* parent)
    : QWidget(parent), row_(new QWidget(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 16, 20, 4);
    outer->addWidget(row_);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    auto* symbol = new QLabel(settingsSymbolGlyph(QStringLiteral("arrow.down.circle")), row_);
    symbol->setFont(settingsFont(25));
    symbol->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(symbol);
    auto* text = new QVBoxLayout();
    text->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("A new version of Quorvane is available"), row_);
    title->setFont(settingsFont(12, QFont::DemiBold));
    title->setWordWrap(true);
    text->addWidget(title);
    text->addWidget(captionLabel(QString::fromStdString(appUpdateBannerDetail(release)), row_));
    // The stretch gives spare width to the text, which keeps both buttons at the trailing edge.
    row->addLayout(text, 1);
    row->addSpacing(8);
    auto* view = SettingsButton::action(QStringLiteral("View update…"), false, row_);
    view->setEnabled(canViewUpdate);
    view->setToolTip(QStringLiteral("Review the update and release notes"));
    // The callbacks are moved into the handlers. Either may be empty, in which case its button
    // does nothing.
    QObject::connect(view, &QAbstractButton::clicked, this, [onViewUpdate = std::move(onViewUpdate)] {
        if (onViewUpdate) onViewUpdate();
    });
    row->addWidget(view);
    auto* dismiss = SettingsButton::iconButton(QStringLiteral("xmark"),
                                               QStringLiteral("Dismiss update notification"), row_);
    dismiss->setToolTip(QStringLiteral("Dismiss for this session. The update remains in General settings."));
    // The banner does not hide itself; taking it away is left to the callback's owner.
    QObject::connect(dismiss, &QAbstractButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss) onDismiss();
    });
    row->addWidget(dismiss);
}

void AppUpdateBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SettingsSurfaceLook look;
    look.cornerRadius = 10;
    look.fill = SettingsColor::textBackground();
    look.border = SettingsColor::primary(0.09);
    // Only the row's rectangle is painted, leaving the margins around it in the parent's look.
    paintSettingsSurface(painter, *this, row_->geometry(), look);
}

// Reads the notices while it is being built, so a later change of the file shows only in a new
// dialog.
AcknowledgementsDialog::AcknowledgementsDialog(QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Acknowledgements"));
    // Smaller in a small work area (WindowFitting); the notices scroll.
    setMinimumSize(420, 320);
    resize(640, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("Acknowledgements"), this);
    title->setFont(settingsFont(17, QFont::DemiBold));
    column->addWidget(title);
    auto* notices = new QPlainTextEdit(this);
    notices->setObjectName(QStringLiteral("acknowledgementsText"));
    notices->setReadOnly(true);
    // Set after setReadOnly, which replaces the interaction flags; in the other order keyboard
    // selection would be lost.
    notices->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(10);
    notices->setFont(mono);
    const auto text = readAcknowledgementsText(acknowledgementsPath());
    // Inserted as plain text, so markup-like passages in the notices stay as written.
    notices->setPlainText(text ? QString::fromStdString(*text)
                               : QString::fromUtf8(acknowledgementsMissingText));
    column->addWidget(notices, 1);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    auto* done = SettingsButton::action(QStringLiteral("Done"), false, this);
    QObject::connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    buttons->addWidget(done);
    column->addLayout(buttons);
}

}  // namespace quorvane
