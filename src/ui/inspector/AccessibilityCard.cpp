/*
 * Lays out a card with a large symbol on the left and, beside it, a column of title, detail, notes
 * and a button. The constructor creates the labels empty and ends with refresh, which turns the
 * permission's status and window manager name into texts and tones. The button passes the same
 * permission object to checkAccessibilityAgain. The card holds that object by reference and the
 * tray observable by pointer, so both must outlive it.
 */
#include "ui/inspector/AccessibilityCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/AccessibilityPermissionController.h"
#include "ui/models/BoardAccessPrompt.h"
#include "ui/models/WorkspaceInspectorTexts.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

AccessibilityCard::AccessibilityCard(AccessibilityPermissionController& permission,
                                     const Observable<bool>* trayHostPresent, QWidget* parent)
    : InspectorCard(parent), permission_(permission), trayHostPresent_(trayHostPresent) {
    setObjectName(QStringLiteral("accessibilityCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(14);
    symbol_ = new QLabel(this);
    symbol_->setFont(settingsFont(28));
    row->addWidget(symbol_, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout();
    column->setSpacing(10);
    title_ = makeInspectorLabel(QString(), InspectorTextStyle::headline, InspectorTone::primary, this);
    detail_ = makeInspectorLabel(QString(), InspectorTextStyle::body, InspectorTone::secondary, this);
    column->addWidget(title_);
    column->addWidget(detail_);
    notes_ = makeInspectorLabel(QString(), InspectorTextStyle::body, InspectorTone::orange, this);
    notes_->setObjectName(QStringLiteral("windowManagerNotes"));
    column->addWidget(notes_);
    auto* buttons = new QHBoxLayout();
    checkAgain_ = SettingsButton::action(QString::fromUtf8(inspector_text::checkAgainTitle), false, this);
    QObject::connect(checkAgain_, &QAbstractButton::clicked, this,
                     [this] { checkAccessibilityAgain(permission_); });
    buttons->addWidget(checkAgain_);
    buttons->addStretch();
    column->addLayout(buttons);
    row->addLayout(column, 1);
    // Comes last because refresh writes to labels that must all exist by then.
    refresh();
}

void AccessibilityCard::refresh() {
    // The content is computed afresh on each call and nothing is read back from the labels, so an
    // earlier state leaves no trace.
    const AccessibilityCardContent content =
        accessibilityCardContent(permission_.status().get(), permission_.windowManagerName());
    symbol_->setText(settingsSymbolGlyph(QString::fromStdString(content.symbolName)));
    setInspectorTone(*symbol_, content.symbolIsGreen ? InspectorTone::green : InspectorTone::orange);
    title_->setText(QString::fromStdString(content.title));
    detail_->setText(QString::fromStdString(content.detail));
    QStringList notes;
    // The null test comes first, so a null pointer counts as true and is not dereferenced.
    for (const std::string& note :
         windowManagerCardNotes(permission_, trayHostPresent_ == nullptr || trayHostPresent_->get()))
        notes << QString::fromStdString(note);
    notes_->setText(notes.join(QLatin1Char('\n')));
    // A hidden label drops out of the column, while an empty visible one would still take up the
    // 10 pixel spacing.
    notes_->setVisible(!notes.isEmpty());
}

}  // namespace quorvane
