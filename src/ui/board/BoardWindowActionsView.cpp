/*
 * Builds the content of a window's actions popover and forwards its clicks. The view's constructor
 * reads the menu value it owns once, and lays out a header, the project rows and, where the value
 * has them, the display rows and position controls. Each control calls back into that same value
 * with an index or a move. The rows paint themselves from a copied row value, which decides their
 * opacity, highlight and check mark.
 */
#include "ui/board/BoardWindowActionsView.h"
#include "ui/LiteralText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quorvane {
namespace {

QString actionsText(const std::string& text) {
    return QString::fromStdString(text);
}

// The label has no parent yet; the layout it is added to gives it one. Its colour comes from a
// palette role, so it follows the palette.
QLabel* sectionHeader(const char* title) {
    auto* label = new QLabel(QString::fromUtf8(title));
    QFont font = label->font();
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setContentsMargins(10, 6, 10, 2);
    label->setAccessibleName(label->text());
    label->setAccessibleDescription(QStringLiteral("heading"));
    return label;
}

}  // namespace

BoardWindowActionRow::BoardWindowActionRow(BoardWindowActions::Row row, QColor iconColour,
                                           std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), row_(std::move(row)), iconColour_(std::move(iconColour)) {
    setText(actionsText(row_.title));
    setAccessibleName(text());
    setEnabled(row_.enabled);
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (row_.selected) setAccessibleDescription(QStringLiteral("selected"));
    QObject::connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // Being enabled isn't enough, because a selected row takes no clicks, so the row's value
        // is asked at each click. An empty action is ignored.
        if (row_.takesClicks() && action) action();
    });
}

QSize BoardWindowActionRow::sizeHint() const {
    // 224 is the view's width of 236 less its two margins of 6. The 12 added to the font height
    // matches the insets of 6 above and below the content in paintEvent(), so a font 16 high gives
    // a row of 28.
    return {224, QFontMetrics(font()).height() + 12};
}

void BoardWindowActionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so it fades the icon, title and check mark alike.
    painter.setOpacity(row_.opacity());
    // Filled first so that it lies under the content. Hovering a row that takes no clicks shows no
    // highlight.
    if (hovered_ && row_.takesClicks()) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.12f);
        painter.fillPath(shape, fill);
    }
    // Icon box 16 wide, then the title; the check mark at the trailing end.
    const QRect content = rect().adjusted(10, 6, -10, -6);
    painter.setBrush(iconColour_);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(content.left() + 3, content.center().y() - 4.5, 9, 9));
    painter.setPen(palette().color(QPalette::WindowText));
    // In a row 224 wide the content is 204. The icon box and a gap of 9 leave 179 for the title,
    // or 159 when 20 are kept free for the check mark. Longer titles are elided to that width and
    // so never run under the mark.
    const QRect title = content.adjusted(16 + 9, 0, row_.selected ? -20 : 0, 0);
    painter.drawText(title, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, title.width()));
    if (row_.selected) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(content, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("\u2713"));
    }
}

// The flag is kept for rows that take no clicks too; paintEvent() decides whether it shows.
void BoardWindowActionRow::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void BoardWindowActionRow::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

BoardWindowActionsView::BoardWindowActionsView(BoardWindowActions actions, QIcon applicationIcon,
                                               std::function<QColor(ProjectColor)> projectColour,
                                               QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setFixedWidth(236);
    // Widgets placed in this view inherit the 13 pixel size unless they set their own, as the
    // section headers and the subtitle do.
    QFont base = font();
    base.setPixelSize(13);
    setFont(base);
    auto* stack = new QVBoxLayout(this);
    stack->setSpacing(0);
    stack->setContentsMargins(6, 6, 6, 6);

    // Header: the application icon, the window's title and, when it differs, the application's name.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 6, 10, 0);
    headerRow->setSpacing(9);
    auto* icon = new QLabel;
    icon->setPixmap(applicationIcon.pixmap(22, 22));
    // The fixed size keeps the titles aligned even when the icon yields no pixmap or a smaller
    // one.
    icon->setFixedSize(22, 22);
    headerRow->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    auto* title = makeLiteralLabel(actionsText(actions_.window.displayTitle()));
    QFont medium = title->font();
    medium.setWeight(QFont::Medium);
    title->setFont(medium);
    titles->addWidget(title);
    // Gathers what the header shows into one accessible name, the title alone or the title and
    // application joined by a comma.
    QString headerName = title->text();
    if (const auto subtitle = actions_.headerSubtitle()) {
        auto* application = makeLiteralLabel(actionsText(*subtitle));
        QFont caption = application->font();
        caption.setPixelSize(11);
        application->setFont(caption);
        application->setForegroundRole(QPalette::PlaceholderText);
        titles->addWidget(application);
        headerName += QStringLiteral(", ") + application->text();
    }
    headerRow->addLayout(titles, 1);
    header->setAccessibleName(headerName);
    stack->addWidget(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setContentsMargins(6, 4, 6, 4);
    stack->addWidget(divider);

    stack->addWidget(sectionHeader("Project"));
    // The rows must run parallel to actions_.projects, because one index picks the row, its colour
    // and the project to choose. projectColour must be callable as soon as there is one row.
    const auto projectRows = actions_.projectRows();
    for (std::size_t index = 0; index < projectRows.size(); ++index) {
        auto* row =
            new BoardWindowActionRow(projectRows[index], projectColour(actions_.projects[index].color),
                                     [this, index] { actions_.chooseProject(index); });
        projectRows_.push_back(row);
        stack->addWidget(row);
    }

    // When the section is left out, displayRows_ stays empty.
    if (actions_.showsDisplaySection()) {
        stack->addWidget(sectionHeader("Display"));
        const auto displayRows = actions_.displayRows();
        for (std::size_t index = 0; index < displayRows.size(); ++index) {
            auto* row =
                new BoardWindowActionRow(displayRows[index].row, palette().color(QPalette::PlaceholderText),
                                         [this, index] { actions_.chooseDisplay(index); });
            displayRows_.push_back(row);
            stack->addWidget(row);
        }
    }

    if (actions_.position) {
        stack->addWidget(sectionHeader("Position in Layout"));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(6);
        buttons->setContentsMargins(7, 3, 7, 3);
        for (const auto& model : actions_.positionButtons()) {
            QAbstractButton* button = nullptr;
            // A button without a title becomes a small chevron, pointing left for the earlier move
            // and right for any other.
            if (model.title.empty()) {
                auto* chevron = new QToolButton;
                chevron->setText(model.move == WindowLayoutMove::earlier ? QStringLiteral("\u2039")
                                                                         : QStringLiteral("\u203A"));
                chevron->setFixedSize(20, 20);
                button = chevron;
            } else {
                auto* wide = new QPushButton(actionsText(model.title));
                wide->setMinimumHeight(20);
                wide->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
                button = wide;
            }
            button->setEnabled(model.enabled);
            button->setToolTip(literalToolTip(actionsText(model.help)));
            // A chevron has no title to be read out, so it relies on the accessibility label; a
            // titled button without a label falls back to its title.
            button->setAccessibleName(
                actionsText(model.accessibilityLabel.empty() ? model.title : model.accessibilityLabel));
            QObject::connect(button, &QAbstractButton::clicked, this,
                             [this, move = model.move] { actions_.choosePosition(move); });
            positionButtons_.push_back(button);
            // Chevrons keep their fixed width, and the titled buttons share what is left of the
            // line.
            buttons->addWidget(button, model.title.empty() ? 0 : 1);
        }
        stack->addLayout(buttons);
        // automaticOrderRow_ stays null when the value offers no such row, so users of the
        // accessor must check it.
        if (const auto automatic = actions_.automaticOrderRow()) {
            automaticOrderRow_ =
                new BoardWindowActionRow(*automatic, palette().color(QPalette::PlaceholderText),
                                         [this] { actions_.choosePosition(WindowLayoutMove::automatic); });
            automaticOrderRow_->setToolTip(QString::fromUtf8(kBoardWindowActionsAutomaticOrderHelp));
            stack->addWidget(automaticOrderRow_);
        }
    }
}

}  // namespace quorvane
