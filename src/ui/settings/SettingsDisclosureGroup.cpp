/*
 * Keeps a header button permanently and its content only while open. A click on the header goes
 * through setExpanded(), which builds or deletes the content and then has refreshHeader() bring
 * the chevron and the accessible state into line.
 */
#include "ui/settings/SettingsDisclosureGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

SettingsDisclosureGroup::SettingsDisclosureGroup(QWidget* label, std::function<QWidget*()> makeContent,
                                                 QWidget* parent)
    : QWidget(parent),
      header_(new SettingsButton(SettingsButton::Style::sidebar, QString(), this)),
      layout_(new QVBoxLayout(this)),
      makeContent_(std::move(makeContent)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    header_->setMinimumHeight(36);
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    auto* chevron = new QLabel(header_);
    chevron->setFixedWidth(12);
    chevron->setFont(settingsFont(10, QFont::DemiBold));
    chevron->setForegroundRole(QPalette::PlaceholderText);
    // The chevron and the label cover the button, so both let mouse events through; otherwise
    // clicks on them would not reach the header.
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    chevron_ = chevron;
    row->addWidget(chevron);
    label->setParent(header_);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label, 1);
    layout_->addWidget(header_);
    QObject::connect(header_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
    // Needed for the first chevron, because setExpanded(false) returns early on a new, collapsed
    // group.
    refreshHeader();
}

void SettingsDisclosureGroup::setExpanded(bool expanded) {
    if (expanded_ == expanded) return;
    expanded_ = expanded;
    if (expanded_) {
        auto* holder = new QWidget(this);
        auto* inner = new QVBoxLayout(holder);
        inner->setContentsMargins(28, 0, 0, 8);
        // The layout gives the built widget to the holder, so deleting the holder on closing
        // deletes it too, along with state kept only in it. content() returns this holder, not the
        // widget from makeContent_.
        inner->addWidget(makeContent_());
        content_ = holder;
        layout_->addWidget(holder);
    } else if (content_ != nullptr) {
        delete content_;
        content_ = nullptr;
    }
    refreshHeader();
}

void SettingsDisclosureGroup::refreshHeader() {
    static_cast<QLabel*>(chevron_)->setText(
        settingsSymbolGlyph(expanded_ ? "chevron.down" : "chevron.right"));
    header_->setAccessibleDescription(expanded_ ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
}

}  // namespace quorvane
