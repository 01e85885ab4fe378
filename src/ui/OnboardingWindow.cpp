#include "ui/OnboardingWindow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/OnboardingController.h"
#include "ui/models/OnboardingFlow.h"

namespace quorvane {
namespace {

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

}  // namespace

OnboardingWindow::OnboardingWindow(OnboardingController& onboarding, Hooks hooks, QWidget* parent)
    : QWidget(parent), onboarding_(onboarding), hooks_(std::move(hooks)) {
    setWindowTitle(text(onboarding::windowTitle));
    setMinimumSize(860, 620);
    resize(900, 640);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(290);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(28, 48, 28, 28);
    side->addWidget(new QLabel(QStringLiteral("Quorvane"), sidebar));
    side->addSpacing(24);
    side->addWidget(new QLabel(text(onboarding::sidebarHeadline), sidebar));
    side->addWidget(new QLabel(text(onboarding::sidebarTagline), sidebar));
    side->addStretch();
    for (QLabel*& phase : phases_) {
        phase = new QLabel(sidebar);
        side->addWidget(phase);
    }
    row->addWidget(sidebar);

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    auto* headerRow = new QHBoxLayout();
    headerRow->setContentsMargins(36, 24, 36, 20);
    header_ = new QLabel(main);
    headerRow->addWidget(header_);
    headerRow->addStretch();
    setUpLater_ = new QPushButton(text(onboarding::setUpLaterTitle), main);
    setUpLater_->setFlat(true);
    setUpLater_->setToolTip(text(onboarding::setUpLaterHelp));
    headerRow->addWidget(setUpLater_);
    column->addLayout(headerRow);

    auto* page = new QVBoxLayout();
    page->setContentsMargins(36, 12, 36, 12);
    page->setSpacing(12);
    title_ = new QLabel(main);
    subtitle_ = new QLabel(main);
    subtitle_->setWordWrap(true);
    page->addWidget(title_);
    page->addWidget(subtitle_);
    page->addStretch();
    column->addLayout(page, 1);

    error_ = new QLabel(main);
    error_->setWordWrap(true);
    error_->setContentsMargins(36, 12, 36, 12);
    error_->setStyleSheet(QStringLiteral("color: red"));
    column->addWidget(error_);

    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(36, 22, 36, 22);
    bar->setSpacing(16);
    hint_ = new QLabel(main);
    bar->addWidget(hint_);
    bar->addStretch();
    primary_ = new QPushButton(main);
    primary_->setDefault(true);
    bar->addWidget(primary_);
    column->addLayout(bar);
    row->addWidget(main, 1);

    connect(primary_, &QPushButton::clicked, this, [this] { pressPrimary(); });
    connect(setUpLater_, &QPushButton::clicked, this, [this] {
        localError_ = onboarding::setUpLater(onboarding_);
        refresh();
    });
    std::optional<OnboardingStep> shown = onboarding_.progress().get().nextStep();
    connection_ = onboarding_.subscribe([this, shown]() mutable {
        const auto next = onboarding_.progress().get().nextStep();
        // Any step change clears the window's own error.
        if (next != shown) localError_.reset();
        shown = next;
        refresh();
    });
    refresh();
}

void OnboardingWindow::refresh() {
    const auto next = onboarding_.progress().get().nextStep();
    const auto rows = onboarding::phaseRows(next);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        phases_[i]->setText(text(rows[i].title));
        phases_[i]->setAccessibleName(QString::fromStdString(rows[i].accessibilityLabel));
        QFont font = phases_[i]->font();
        font.setBold(rows[i].state == onboarding::PhaseState::current);
        phases_[i]->setFont(font);
    }
    header_->setText(QString::fromStdString(onboarding::phaseLabel(next)));
    setUpLater_->setVisible(next.has_value());
    if (next) {
        const auto heading = onboarding::stepHeading(*next);
        title_->setText(text(heading.title));
        subtitle_->setText(text(heading.subtitle));
    } else {
        const auto card = onboarding::completionCard(onboarding_.progress().get().didSkip);
        title_->setText(text(card.title));
        subtitle_->setText(text(card.text));
    }
    const auto error = onboarding::errorLine(localError_, onboarding_.errorMessage().get());
    error_->setVisible(error.has_value());
    error_->setText(error ? QString::fromStdString(*error) : QString());
    if (error) error_->setAccessibleName(QString::fromStdString(onboarding::errorAccessibilityLabel(*error)));

    const auto button = currentButton();
    primary_->setText(text(button.title));
    primary_->setEnabled(!button.isDisabled);
    hint_->setText(button.hint ? text(*button.hint) : QString());
}

onboarding::PrimaryButton OnboardingWindow::currentButton() const {
    onboarding::PrimaryButtonInputs inputs =
        hooks_.buttonInputs ? hooks_.buttonInputs() : onboarding::PrimaryButtonInputs{};
    inputs.next = onboarding_.progress().get().nextStep();
    return onboarding::primaryButton(inputs);
}

void OnboardingWindow::pressPrimary() {
    const auto next = onboarding_.progress().get().nextStep();
    const auto button = currentButton();
    if (button.isDisabled) return;
    switch (button.action) {
        case onboarding::PrimaryAction::close:
            close();
            return;
        case onboarding::PrimaryAction::completeStep:
        case onboarding::PrimaryAction::completeStepWithShortcuts:
            localError_ = onboarding::completeStep(onboarding_, *next, button.action);
            break;
        case onboarding::PrimaryAction::firstSwitch:
        case onboarding::PrimaryAction::finish:
            if (hooks_.perform) localError_ = hooks_.perform(button.action);
            break;
    }
    refresh();
}

void OnboardingWindow::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && primary_->isEnabled()) {
        primary_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString OnboardingWindow::headerText() const {
    return header_->text();
}
QString OnboardingWindow::titleText() const {
    return title_->text();
}
QString OnboardingWindow::errorText() const {
    return error_->isHidden() ? QString() : error_->text();
}
QString OnboardingWindow::phaseText(int index) const {
    return phases_[index]->accessibleName();
}

}  // namespace quorvane
