/*
 * Builds the sidebar's widgets once and afterwards only updates them. Clicks and typing are passed
 * to the root model or its router and don't touch the rows directly; the model's notification then
 * runs refresh(), which reads the sidebar content back and sets visibility, selection and the
 * search text. The search box and main pages scroll, while the header, the footer and the version
 * line stay in place.
 */
#include "ui/settings/SettingsSidebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "app/AppUpdateController.h"
#include "ui/QtPopupPlacement.h"
#include "ui/models/AppUpdateSettingsContent.h"
#include "ui/models/SettingsRootModel.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsTextField.h"
#include "ui/settings/SettingsWindowContext.h"

namespace quorvane {

namespace {

// The search box: magnifier, field and clear button on a faint rounded background.
class SearchBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        SettingsSurfaceLook look;
        look.fill = SettingsColor::primary(0.035);
        paintSettingsSurface(painter, *this, rect(), look);
    }
};

// The left margin of 10 is added to that of the surrounding list, which sets the title in from the
// row buttons' edge.
QLabel* sectionHeader(const QString& title, QWidget* parent) {
    auto* label = new QLabel(title, parent);
    label->setFont(settingsFont(10, QFont::Medium));
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(10, 12, 0, 4);
    return label;
}

}  // namespace

SettingsSidebar::SettingsSidebar(SettingsWindowContext& context, SettingsRootModel& root, QWidget* parent)
    : QWidget(parent), context_(context), root_(root) {
    setFixedWidth(190);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 28, 20, 22);
    header->setSpacing(10);
    auto* icon = new QLabel(settingsSymbolGlyph(QStringLiteral("square.grid.2x2")), this);
    icon->setFont(settingsFont(17));
    header->addWidget(icon);
    auto* name = new QLabel(QStringLiteral("Quorvane"), this);
    name->setFont(settingsFont(17, QFont::DemiBold));
    header->addWidget(name);
    header->addStretch();
    column->addLayout(header);

    // Horizontal scrolling is off and the list is resized with the viewport, so the rows must fit
    // the sidebar's fixed width; only the height can overflow.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* items = new QVBoxLayout(list);
    items->setContentsMargins(10, 0, 10, 0);
    items->setSpacing(5);

    auto* box = new SearchBox(list);
    box->setFixedHeight(28);
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(8, 0, 8, 0);
    boxRow->setSpacing(6);
    auto* magnifier = new QLabel(settingsSymbolGlyph(QStringLiteral("magnifyingglass")), box);
    magnifier->setForegroundRole(QPalette::PlaceholderText);
    boxRow->addWidget(magnifier);
    search_ = new SettingsSearchField(box);
    // textEdited is emitted for the user's edits but not for setText(), so refresh() can write the
    // model's text into the field without sending it back to the model.
    QObject::connect(search_, &QLineEdit::textEdited, this,
                     [this](const QString& text) { root_.setSettingsSearch(text.toStdString()); });
    boxRow->addWidget(search_, 1);
    clear_ = SettingsButton::iconButton(QStringLiteral("xmark"), QStringLiteral("Clear search"), box);
    clear_->setFixedSize(20, 20);
    // Clears the search in the model rather than in the field; the field follows when refresh()
    // copies the model's text.
    QObject::connect(clear_, &QAbstractButton::clicked, this, [this] { root_.setSettingsSearch({}); });
    boxRow->addWidget(clear_);
    auto* boxPadding = new QVBoxLayout();
    boxPadding->setContentsMargins(4, 0, 4, 8);
    boxPadding->addWidget(box);
    items->addLayout(boxPadding);

    // Creates a page's row in the given layout and records it in rows_, which refresh() and row()
    // rely on. A row added without this entry would not be filtered or marked as selected.
    const auto addRow = [this](SettingsTab tab, QWidget* parentWidget, QVBoxLayout* layout) {
        const auto symbol = symbolName(tab);
        auto* button = SettingsButton::sidebarRow(
            symbol ? QString::fromUtf8(symbol->data(), static_cast<int>(symbol->size())) : QString(),
            QString::fromUtf8(title(tab).data(), static_cast<int>(title(tab).size())), parentWidget);
        // A page without a symbol (the layouts page) shows the split preset's picture.
        if (!symbol) button->setLayoutPresetIcon(LayoutPreset::split);
        // The click only asks the router for the page. The highlight is set by refresh(), so a
        // page chosen from the help menu is marked in the same way.
        QObject::connect(button, &QAbstractButton::clicked, this,
                         [this, tab] { root_.router().select(tab); });
        layout->addWidget(button);
        rows_[tab] = button;
    };
    mainTitle_ = sectionHeader(QStringLiteral("Settings"), list);
    items->addWidget(mainTitle_);
    // This order is the order on screen. Diagnostics is left out because it is added to the footer
    // below, and refresh() looks for it there.
    for (const SettingsTab tab :
         {SettingsTab::general, SettingsTab::projects, SettingsTab::layouts, SettingsTab::rules})
        addRow(tab, list, items);
    noMatches_ = new QLabel(QStringLiteral("No matching settings"), list);
    noMatches_->setFont(settingsFont(10));
    noMatches_->setForegroundRole(QPalette::PlaceholderText);
    noMatches_->setContentsMargins(10, 10, 10, 10);
    items->addWidget(noMatches_);
    // Takes up the spare height, so the rows stay at the top when a search hides some of them.
    items->addStretch();
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    column->addSpacing(12);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setForegroundRole(QPalette::Mid);
    auto* dividerRow = new QHBoxLayout();
    dividerRow->setContentsMargins(16, 0, 16, 0);
    dividerRow->addWidget(divider);
    column->addLayout(dividerRow);

    auto* footer = new QVBoxLayout();
    footer->setContentsMargins(10, 12, 10, 0);
    footer->setSpacing(5);
    addRow(SettingsTab::diagnostics, this, footer);
    // Feedback and help are not pages and are not entered in rows_, so the search doesn't hide
    // them.
    feedback_ =
        SettingsButton::sidebarRow(QStringLiteral("bubble.left"), QStringLiteral("Give feedback…"), this);
    QObject::connect(feedback_, &QAbstractButton::clicked, this, [this] { root_.setShowsFeedback(true); });
    footer->addWidget(feedback_);
    auto* help = SettingsButton::sidebarRow(QStringLiteral("questionmark.circle"),
                                            QStringLiteral("Help & support"), this);
    // The menu belongs to the help button and is deleted with it. Its actions use the sidebar as
    // their context, so their handlers are disconnected when the sidebar is destroyed.
    helpMenu_ = new QMenu(help);
    helpMenu_->addAction(QStringLiteral("Edit project shortcuts"), this,
                         [this] { root_.router().select(SettingsTab::projects); });
    helpMenu_->addAction(QStringLiteral("Diagnostics"), this,
                         [this] { root_.router().select(SettingsTab::diagnostics); });
    // Kept in a member because refresh() enables or disables this entry.
    rerunOnboarding_ = helpMenu_->addAction(QStringLiteral("Rerun onboarding…"), this,
                                            [this] { root_.restartOnboarding(); });
    helpMenu_->addSeparator();
    helpMenu_->addAction(QStringLiteral("Quit Quorvane"), this, [this] {
        // The callback may be empty, in which case the entry does nothing.
        if (context_.quitApplication) context_.quitApplication();
    });
    QObject::connect(help, &QAbstractButton::clicked, this,
                     [this, help] { popupMenuBeside(*helpMenu_, *help); });
    footer->addWidget(help);
    column->addLayout(footer);

    // An installed version of 1.4.0 would read "v1.4.0", with the longer text as tooltip and
    // accessible name. Without an update controller the label stays at "v" and both of those are
    // empty.
    QString versionText = QStringLiteral("v");
    QString versionHelp;
    if (auto* updates = context.runtime.collaborators().updates) {
        versionText += QString::fromStdString(updates->installed().version);
        versionHelp =
            QStringLiteral("Version ") + QString::fromStdString(appVersionText(updates->installed()));
    }
    auto* version = new QLabel(versionText, this);
    version->setFont(settingsFont(9));
    version->setForegroundRole(QPalette::PlaceholderText);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    version->setToolTip(versionHelp);
    version->setAccessibleName(versionHelp);
    auto* versionRow = new QHBoxLayout();
    versionRow->setContentsMargins(20, 16, 20, 18);
    versionRow->addWidget(version);
    column->addLayout(versionRow);

    // Holding the connection in observation_ ends the subscription together with the sidebar. The
    // first refresh() comes last because it uses widgets created throughout the constructor,
    // including the onboarding action from the help menu.
    observation_.keep(root_.subscribe([this] { refresh(); }));
    refresh();
}

// Returns null both for a tab that has no row and for a row filtered out by refresh(). isHidden()
// reports only an explicit hide, so rows are found even before the window is shown, when
// isVisible() would still be false.
SettingsButton* SettingsSidebar::row(SettingsTab tab) const {
    const auto found = rows_.find(tab);
    return found != rows_.end() && !found->second->isHidden() ? found->second : nullptr;
}

void SettingsSidebar::refresh() {
    const SettingsSidebarContent content = root_.sidebar();
    // Brings in changes that didn't come from typing, such as a click on the clear button.
    search_->setTextIfDifferent(QString::fromStdString(root_.settingsSearch().get()));
    clear_->setVisible(content.showsClearButton);
    mainTitle_->setVisible(content.main.has_value());
    noMatches_->setVisible(content.showsNoMatches);
    for (auto& [tab, button] : rows_) {
        // Diagnostics is looked up in the footer section and the other tabs in the main one. A
        // section that is absent gives null, which hides its rows.
        const SettingsSidebarSection* section = tab == SettingsTab::diagnostics
                                                    ? (content.footer ? &*content.footer : nullptr)
                                                    : (content.main ? &*content.main : nullptr);
        const SettingsSidebarRow* shown = nullptr;
        if (section != nullptr)
            for (const auto& candidate : section->rows)
                if (candidate.tab == tab) shown = &candidate;
        // A row is visible only if its section lists its tab. If the main section holds just the
        // rules row, then general, projects and layouts are hidden, while diagnostics depends on
        // the footer alone. A hidden row also loses its selected state and description.
        button->setVisible(shown != nullptr);
        button->setSelected(shown != nullptr && shown->isSelected);
        button->setAccessibleDescription(shown != nullptr && shown->isSelected ? QStringLiteral("selected")
                                                                               : QString());
    }
    // Available only while the model reports no blocker. This is checked on each refresh, not when
    // the menu opens, so a change of the blocker shows after the model's next notification.
    rerunOnboarding_->setEnabled(!root_.onboardingRestartBlocker());
}

}  // namespace quorvane
