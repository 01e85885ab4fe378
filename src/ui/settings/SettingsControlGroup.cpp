/*
 * Nests two columns: the outer one carries the padding and the optional heading, and the inner
 * one, returned by content(), takes the controls that callers add later. The card background is
 * painted by the widget itself on each paint, so it follows palette changes.
 */
#include "ui/settings/SettingsControlGroup.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/LiteralText.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

QLabel* makeSettingsCaption(const QString& text, QWidget* parent) {
    auto* label = makeLiteralLabel(text, parent);
    label->setFont(settingsFont(10));
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

SettingsControlGroup::SettingsControlGroup(const QString& title, const QString& detail, QWidget* parent)
    : QFrame(parent), content_(new QVBoxLayout()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    // The detail is handled inside this branch, so a detail without a title is not shown.
    // titleLabel() and detailLabel() return null for whatever was left out.
    if (!title.isEmpty()) {
        auto* heading = new QVBoxLayout();
        heading->setSpacing(4);
        title_ = new QLabel(title, this);
        title_->setFont(settingsFont(13, QFont::DemiBold));
        title_->setAccessibleDescription(QStringLiteral("heading"));
        heading->addWidget(title_);
        if (!detail.isEmpty()) {
            detail_ = makeSettingsCaption(detail, this);
            heading->addWidget(detail_);
        }
        column->addLayout(heading);
    }
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(10);
    // content_ was created without a parent; adding it here hands it to the outer column.
    column->addLayout(content_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsControlGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SettingsSurfaceLook card;
    card.cornerRadius = 10;
    card.fill = SettingsColor::textBackground();
    card.border = SettingsColor::primary(0.07);
    paintSettingsSurface(painter, *this, rect(), card);
}

}  // namespace quorvane
