/*
 * Keeps four rows in step with a model that decides which of them apply. User input and a return
 * to the foreground update the model first and then call refresh(), which shows or hides the rows
 * built once in the constructor. The switch row stays in place throughout; refresh() sets just its
 * state.
 */
#include "ui/settings/SnapshotAnimationSettingsView.h"

#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsToggleRow.h"

namespace quorvane {

SnapshotAnimationSettingsView::SnapshotAnimationSettingsView(UserDefaultsStoring& defaults,
                                                             ScreenCaptureAccessChecking& access,
                                                             QWidget* parent)
    : QWidget(parent), model_(defaults, access) {
    using Section = SnapshotAnimationSettingsSection;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new SettingsControlGroup(QString(), QString(), this);
    layout->addWidget(group);

    toggle_ = new SettingsToggleRow(QString::fromUtf8(Section::toggleTitle),
                                    QString::fromUtf8(Section::toggleDetail), group);
    toggle_->onToggled = [this](bool on) {
        model_.setEnabled(on);
        refresh();
    };
    granted_ = new QLabel(settingsSymbolGlyph(QString::fromUtf8(Section::grantedSymbol)) +
                              QStringLiteral(" ") + QString::fromUtf8(Section::accessGranted),
                          group);
    explanation_ = makeSettingsCaption(QString::fromUtf8(Section::accessNeeded), group);
    allow_ = SettingsButton::action(QString::fromUtf8(Section::allowButton), false, group);
    // The model is updated before refresh(), which takes its rows from it; the reverse order would
    // show the previous reading.
    QObject::connect(allow_, &QAbstractButton::clicked, this, [this] {
        model_.readAccess();
        refresh();
    });
    for (QWidget* row : {static_cast<QWidget*>(toggle_), static_cast<QWidget*>(granted_),
                         static_cast<QWidget*>(explanation_), static_cast<QWidget*>(allow_)})
        group->content()->addWidget(row);
    group->content()->setAlignment(allow_, Qt::AlignLeft);

    // A compositing manager started or stopped while the program was in the background shows on return.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                     [this](Qt::ApplicationState state) {
                         // Leaving the foreground emits this signal too, so the other states
                         // return early and access is read on the way back in.
                         if (state != Qt::ApplicationActive) return;
                         model_.readAccess();
                         refresh();
                     });
    // Comes last because it dereferences the four row pointers, which hold no value until the code
    // above sets them.
    refresh();
}

void SnapshotAnimationSettingsView::refresh() {
    using Row = SnapshotAnimationSettingsSection::Row;
    const std::vector<Row> rows = model_.rows();
    // A row missing from the model's list is hidden, not removed: if the list has explanation and
    // allowButton but no grantedLabel, granted_ disappears and the other two show.
    const auto shows = [&rows](Row row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
    toggle_->setOn(model_.enabled());
    granted_->setVisible(shows(Row::grantedLabel));
    explanation_->setVisible(shows(Row::explanation));
    allow_->setVisible(shows(Row::allowButton));
}

}  // namespace quorvane
