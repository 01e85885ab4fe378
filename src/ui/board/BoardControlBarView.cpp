#include "ui/board/BoardControlBarView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QToolButton>

#include "ui/board/BoardLayoutPickerView.h"
#include "ui/models/ProjectBoardView.h"

namespace quorvane {
namespace {

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

QToolButton* toolButton(QWidget* parent, const QString& text) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setText(text);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// An icon button: its glyph in a 26 × 28 frame that takes clicks over its whole rectangle.
QToolButton* iconButton(QWidget* parent, const QString& glyph, const QString& label, const QString& help) {
    QToolButton* button = toolButton(parent, glyph);
    button->setFixedSize(26, 28);
    button->setAccessibleName(label);
    button->setToolTip(help);
    return button;
}

}  // namespace

BoardControlBarView::BoardControlBarView(ProjectBoardView& board, AppearancePreferenceSetting& appearance,
                                         BoardWindowHandoff handoff, std::function<void()> quit,
                                         QWidget* parent)
    : QWidget(parent),
      board_(board),
      model_(board, appearance, std::move(handoff), std::move(quit)),
      pickerModel_(board),
      refreshSoon_(this, [this] { refresh(); }) {
    setFont(boardQtFont(font(), 13));
    auto* row = new QHBoxLayout(this);
    row->setSpacing(12);
    row->setContentsMargins(0, 0, 0, 0);

    picker_ = new BoardLayoutPickerButton(pickerModel_, this);
    row->addWidget(picker_);

    arrange_ = toolButton(this, QString::fromUtf8(kArrangeWindowsNowTitle));
    arrange_->setAccessibleName(arrange_->text());
    arrange_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QObject::connect(arrange_, &QToolButton::clicked, this, [this] { model_.arrange(); });
    row->addWidget(arrange_);
    row->addStretch(1);
    row->addSpacing(8);

    pause_ = toolButton(this, QString());
    QObject::connect(pause_, &QToolButton::clicked, this, [this] { model_.togglePause(); });
    row->addWidget(pause_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(16);
    row->addWidget(divider);

    theme_ = iconButton(this, QString(), QString(), QString());
    QObject::connect(theme_, &QToolButton::clicked, this, [this] { model_.toggleTheme(); });
    row->addWidget(theme_);
    settings_ = iconButton(this, QStringLiteral("\u2699"), QString::fromUtf8(kBoardSettingsLabel),
                           QString::fromUtf8(kBoardSettingsHelp));
    QObject::connect(settings_, &QToolButton::clicked, this, [this] { model_.openSettings(); });
    row->addWidget(settings_);
    quit_ = iconButton(this, QStringLiteral("\u23FB"), QString::fromUtf8(kQuitQuorvaneLabel),
                       QString::fromUtf8(kQuitQuorvaneLabel));
    QObject::connect(quit_, &QToolButton::clicked, this, [this] { model_.quit(); });
    row->addWidget(quit_);

    connections_.push_back(board_.subscribe([this] { refreshSoon_.request(); }));
    connections_.push_back(model_.subscribe([this] { refreshSoon_.request(); }));
    refresh();
}

BoardControlBarView::~BoardControlBarView() = default;

void BoardControlBarView::refresh() {
    const bool isDark = board_.isDarkAppearance();
    picker_->refresh(isDark);

    const bool arranged = board_.showsArrangementFeedback();
    arrange_->setEnabled(model_.arrangeEnabled());
    arrange_->setText(QString::fromUtf8(arranged ? "\u2713 " : "\u21BB ") +
                      QString::fromUtf8(kArrangeWindowsNowTitle));
    arrange_->setAccessibleDescription(qt(model_.arrangeAccessibilityValue()));

    const BoardPauseControl pause = model_.pauseControl();
    pause_->setText(qt(pause.title));
    pause_->setAccessibleName(qt(pause.title));
    pause_->setToolTip(qt(pause.help));
    pause_->setEnabled(model_.pauseEnabled());
    // The control keeps the width of the longer word.
    pause_->setMinimumWidth(QFontMetrics(pause_->font()).horizontalAdvance(QStringLiteral("Resume")) + 12);

    const BoardThemeToggle theme = model_.themeToggle();
    theme_->setText(theme.showsSun ? QStringLiteral("\u2600") : QStringLiteral("\u263E"));
    theme_->setAccessibleName(qt(theme.label));
    theme_->setToolTip(qt(theme.label));
}

}  // namespace quorvane
