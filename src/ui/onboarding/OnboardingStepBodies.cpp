/*
 * Builds the page shown for a setup step, or for the end of setup, as a widget plus an update
 * closure. Each builder creates its lasting widgets once; the closure, where there is one, then
 * reads the window's state and shows, hides or refills them. Clicks go back to the window, to its
 * sources or to its adoption state. The closures hold bare pointers to widgets the body owns and a
 * reference to the window, so they must not run after either is gone.
 */
#include "ui/onboarding/OnboardingStepBodies.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app/AccessibilityPermissionController.h"
#include "app/LaunchAtLoginController.h"
#include "app/OnboardingController.h"
#include "model/RawValueEnum.h"
#include "platform/InstalledApplicationsReading.h"
#include "ui/LiteralText.h"
#include "ui/OnboardingWindow.h"
#include "ui/board/BoardQtLook.h"
#include "ui/board/LayoutPresetIcon.h"
#include "ui/models/BoardAccessPrompt.h"
#include "ui/models/OnboardingActions.h"
#include "ui/models/OnboardingFlow.h"
#include "ui/models/OnboardingPages.h"
#include "ui/models/OnboardingShortcutWarnings.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsToggleRow.h"

namespace quorvane {
namespace {

// The length is passed along because a string_view need not end in a null byte; looking for a
// terminator could read past its end.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

const QColor red(220, 38, 38);
const QColor green(22, 163, 74);
const QColor orange(217, 119, 6);

// A secondary label names a palette role instead of a fixed colour, so Qt recolours it when the
// palette changes.
QLabel* makeLabel(const QString& value, const QFont& font, QWidget* parent, bool secondary = false) {
    auto* label = makeLiteralLabel(value, parent);
    label->setFont(font);
    label->setWordWrap(true);
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

void setTextColour(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget.setPalette(palette);
}

// A symbol and a wrapping text in one row; `colour` none draws both in the text colour.
QWidget* makeSymbolLabel(std::string_view symbol, const QString& value, const QFont& font, QWidget* parent,
                         std::optional<QColor> colour = std::nullopt) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    const QColor ink = colour.value_or(row->palette().color(QPalette::WindowText));
    icon->setPixmap(onboardingSymbolIcon(symbol, ink, 16).pixmap(16, 16));
    icon->setFixedSize(16, 16);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* label = makeLabel(value, font, row);
    // finishBody looks the label up by this name to change its text later, since the caller gets
    // only the row back.
    label->setObjectName(QStringLiteral("symbolLabelText"));
    if (colour) setTextColour(*label, *colour);
    layout->addWidget(label, 1);
    return row;
}

QPushButton* makeButton(std::string_view title, QWidget* parent) {
    // "&" is shown, not taken as a mnemonic.
    auto* button = new QPushButton(text(title).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    // Set from the plain title, because the button's own text holds doubled ampersands: a title of
    // "A & B" is stored as "A && B" and drawn as "A & B".
    button->setAccessibleName(text(title));
    return button;
}

QVBoxLayout* column(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QColor primaryAt(const QWidget& widget, double opacity) {
    QColor colour = widget.palette().color(QPalette::WindowText);
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// Adds a widget made after its page was shown, showing it at once (a layout would show it only on the
// next turn of the event loop).
void addShown(QVBoxLayout* layout, QWidget* widget) {
    layout->addWidget(widget);
    widget->show();
}

// A rounded box filled with the text colour at a low opacity, for the empty state and the badges.
class TintedBox final : public QFrame {
public:
    // `opacity` counts only for a box without an outline; an outlined box is filled with the
    // palette's base colour instead, which is why the project card passes 0 for it.
    TintedBox(double radius, double opacity, bool outlined, QWidget* parent)
        : QFrame(parent), radius_(radius), opacity_(opacity), outlined_(outlined) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Half a pixel in on each side, the one pixel wide outline falls on whole pixels and stays
        // inside the widget: at a width of 100 the path runs from 0.5 to 99.5, and the stroke
        // covers 0 to 1 and 99 to 100.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
        if (outlined_) {
            painter.fillPath(shape, palette().color(QPalette::Base));
            painter.setPen(QPen(primaryAt(*this, 0.07), 1));
            painter.drawPath(shape);
        } else {
            painter.fillPath(shape, primaryAt(*this, opacity_));
        }
    }

private:
    double radius_;
    double opacity_;
    bool outlined_;
};

// "featureText": a title over a detail that wraps.
QWidget* makeFeatureText(std::string_view title, std::string_view detail, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = column(box, 5);
    layout->addWidget(makeLabel(text(title), settingsFont(14, QFont::DemiBold), box));
    layout->addWidget(makeLabel(text(detail), settingsFont(13), box, true));
    return box;
}

// A group whose title follows the window's state.
struct Group {
    SettingsControlGroup* frame;
    // Rereads the window and rewrites the frame's labels; it must not be called once the frame or
    // the window is gone.
    std::function<void()> update;
};

// Builds the frame from the state at this moment and hands back a closure that does the same
// lookup again later. Some pages call that closure in their own update; others take only the frame
// and keep the first heading.
Group makeGroup(OnboardingWindow& window, OnboardingStep step, QWidget* parent) {
    const auto inputs = [&window] {
        return onboarding::StepGroupInputs{window.permissionTrusted(), window.demoMoved(), true,
                                           window.windowManagerName(), window.trayHostPresent()};
    };
    const auto group = onboarding::stepGroup(step, inputs()).value_or(onboarding::StepGroup{});
    auto* frame = new SettingsControlGroup(text(group.title), text(group.detail), parent);
    return {frame, [&window, frame, step, inputs] {
                const auto now = onboarding::stepGroup(step, inputs());
                if (now && frame->titleLabel()) frame->titleLabel()->setText(text(now->title));
                if (now && frame->detailLabel()) frame->detailLabel()->setText(text(now->detail));
            }};
}

// ---- Welcome, privacy, accessibility ----

// A keyboard outline: the one symbol of the welcome rows the shared table lacks.
class KeyboardGlyph final : public QWidget {
public:
    explicit KeyboardGlyph(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::PlaceholderText);
        painter.setPen(QPen(ink, 1.5));
        // The outline, the keys and the bar share the centre x = 14 of the 28 pixel square: the
        // outline spans 3 to 25, the keys 6 to 22 and the bar 9 to 19. Moving one means moving the
        // others.
        painter.drawRoundedRect(QRectF(3, 7.5, 22, 13), 3, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        for (int row = 0; row < 2; ++row)
            for (int key = 0; key < 5; ++key) painter.drawRect(QRectF(6 + key * 3.5, 10.5 + row * 3, 2, 1.6));
        painter.drawRect(QRectF(9, 16.5, 10, 1.6));
    }
};

// Takes no window, because the rows come from a fixed table and depend on no state; the returned
// update is empty for that reason.
OnboardingStepBody welcomeBody(QWidget* body) {
    auto* layout = column(body, 24);
    layout->setContentsMargins(0, 10, 0, 10);
    for (const auto& row : onboarding::welcomeRows) {
        auto* line = new QHBoxLayout();
        line->setSpacing(16);
        QWidget* icon = nullptr;
        if (row.icon == onboarding::FeatureIcon::keyboard) {
            icon = new KeyboardGlyph(body);
        } else {
            // Icons other than the keyboard and the freeform preset are drawn as the split preset,
            // so a new kind of icon in the table shows as split until it gets a case here.
            icon = new LayoutPresetIcon(row.icon == onboarding::FeatureIcon::freeformPreset
                                            ? LayoutPreset::freeform
                                            : LayoutPreset::split,
                                        24, body->palette().color(QPalette::PlaceholderText), body);
            // The drawing is asked for at 24, but the widget is held at 28, the size of the
            // keyboard glyph, so that the texts of all rows start at the same x.
            icon->setFixedSize(28, 28);
        }
        line->addWidget(icon, 0, Qt::AlignTop);
        line->addWidget(makeFeatureText(row.title, row.detail, body), 1);
        layout->addLayout(line);
    }
    return {body, {}};
}

OnboardingStepBody privacyBody(OnboardingWindow& window, QWidget* body) {
    auto group = makeGroup(window, OnboardingStep::privacy, body);
    column(body, 0)->addWidget(group.frame);
    for (const auto& line : onboarding::privacyLines)
        group.frame->content()->addWidget(
            makeSymbolLabel(line.symbolName, text(line.text), settingsFont(12), group.frame));
    return {body, {}};
}

// Creates three parts inside one group and leaves the choice between them to the update: the ready
// line, the limited part with its list of shortfalls, and the part that offers to check again.
OnboardingStepBody accessibilityBody(OnboardingWindow& window, QWidget* body) {
    auto group = makeGroup(window, OnboardingStep::accessibility, body);
    column(body, 0)->addWidget(group.frame);
    auto* ready = makeSymbolLabel("checkmark.circle.fill", text(onboarding::accessReadyText),
                                  settingsFont(12), group.frame, green);
    ready->setObjectName(QStringLiteral("accessReady"));
    group.frame->content()->addWidget(ready);
    // A window manager that lacks what Quorvane needs: what will not work, one sentence each.
    auto* limited = new QWidget(group.frame);
    auto* limitedColumn = column(limited, 6);
    limitedColumn->addWidget(makeSymbolLabel("exclamationmark.triangle.fill",
                                             text(onboarding::accessLimitedText), settingsFont(12), limited,
                                             orange));
    auto* shortfalls = makeLabel(QString(), settingsFont(12), limited, true);
    shortfalls->setObjectName(QStringLiteral("windowManagerShortfalls"));
    limitedColumn->addWidget(shortfalls);
    group.frame->content()->addWidget(limited);
    auto* missing = new QWidget(group.frame);
    auto* missingColumn = column(missing, 10);
    missingColumn->addWidget(
        makeLabel(QString::fromUtf8(access_prompt::detail), settingsFont(12), missing, true));
    missingColumn->addWidget(makeLabel(text(onboarding::accessUpdatesText), settingsFont(12), missing, true));
    auto* help = new QHBoxLayout();
    help->addStretch();
    auto* checkAgain = new QPushButton(QString::fromUtf8(access_prompt::checkAgainTitle), missing);
    // With the window as context object, the connection ends when either the button or the window
    // is destroyed, so the lambda cannot run for a window that no longer exists.
    QObject::connect(checkAgain, &QPushButton::clicked, &window,
                     [&window] { window.checkAccessibilityAgain(); });
    help->addWidget(checkAgain);
    missingColumn->addLayout(help);
    group.frame->content()->addWidget(missing);
    return {body, [&window, ready, limited, shortfalls, missing, update = group.update] {
                update();
                const bool trusted = window.permissionTrusted();
                // Shortfalls are worked out only while access is granted; without it the list
                // stays empty, and the limited part cannot appear next to the missing one.
                const std::vector<std::string> lines =
                    trusted
                        ? windowManagerShortfalls(window.windowManagerAbilities(), window.windowManagerName())
                        : std::vector<std::string>{};
                QStringList texts;
                for (const std::string& line : lines) texts << QString::fromStdString(line);
                shortfalls->setText(texts.join(QLatin1Char('\n')));
                // Exactly one of the three parts shows. Not trusted gives `missing`; trusted with
                // no lines gives `ready`; trusted with two lines gives `limited`, whose label
                // holds both sentences with a line break between them.
                ready->setVisible(trusted && lines.empty());
                limited->setVisible(!lines.empty());
                missing->setVisible(!trusted);
            }};
}

// ---- Demonstration, projects ----

OnboardingStepBody demonstrationBody(OnboardingWindow& window, QWidget* body) {
    auto group = makeGroup(window, OnboardingStep::demonstration, body);
    column(body, 0)->addWidget(group.frame);
    auto* pickerRow = new QHBoxLayout();
    pickerRow->setSpacing(8);
    pickerRow->addWidget(makeLabel(text(onboarding::previewPickerLabel), settingsFont(12), group.frame));
    auto* segments = new QButtonGroup(group.frame);
    segments->setExclusive(true);
    std::array<QPushButton*, 2> options{};
    for (std::size_t index = 0; index < options.size(); ++index) {
        options[index] = makeButton(onboarding::sampleProjectNames[index], group.frame);
        options[index]->setCheckable(true);
        segments->addButton(options[index], static_cast<int>(index));
        pickerRow->addWidget(options[index]);
    }
    pickerRow->addStretch();
    // idClicked reports clicks but not setChecked, so the update below can set the checked button
    // without calling setDemoMoved again. Id 1 means moved and id 0 not moved, the same order the
    // update uses.
    QObject::connect(segments, &QButtonGroup::idClicked, &window,
                     [&window](int id) { window.setDemoMoved(id == 1); });
    group.frame->content()->addLayout(pickerRow);
    group.frame->content()->addWidget(
        makeLabel(text(onboarding::demonstrationText), settingsFont(12), group.frame, true));
    return {body, [&window, options, update = group.update] {
                update();
                options[window.demoMoved() ? 1 : 0]->setChecked(true);
            }};
}

// Across the row come a margin of 14, the symbol's 28 and a spacing of 12, so the name starts at
// 54. The divider in projectsBody uses that sum as its left margin and must change along with
// these.
QWidget* makeProjectRow(const VirtualProject& project, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(12);
    auto* symbol = new QLabel(row);
    symbol->setFixedSize(28, 32);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(onboardingSymbolIcon(project.symbolName, row->palette().color(QPalette::WindowText), 18)
                          .pixmap(18, 18));
    layout->addWidget(symbol);
    auto* name = makeLabel(QString::fromStdString(project.name), settingsFont(13), row);
    // Caps a long name at two lines plus 2 spare pixels, for example 2 * 16 + 2 = 34 with a line
    // spacing of 16, so that it cannot stretch the row.
    name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(name, 1);
    auto* badge = new TintedBox(6, 0.06, false, row);
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(9, 5, 9, 5);
    QFont badgeFont = settingsFont(13, QFont::Medium);
    auto* badgeText =
        makeLabel(QString::fromStdString(onboarding::shortcutBadgeText(project.shortcut)), badgeFont, badge);
    // Without wrapping, the badge keeps the shortcut on one line, and the name, which has the
    // stretch, gives up the width instead.
    badgeText->setWordWrap(false);
    badgeText->setObjectName(QStringLiteral("shortcutBadge"));
    badgeLayout->addWidget(badgeText);
    layout->addWidget(badge);
    return row;
}

OnboardingStepBody projectsBody(OnboardingWindow& window, QWidget* body) {
    auto* layout = column(body, 16);
    auto* card = new TintedBox(12, 0, true, body);
    auto* cardLayout = column(card, 0);
    layout->addWidget(card);
    auto* warnings = new QWidget(body);
    auto* warningsLayout = column(warnings, 6);
    layout->addWidget(warnings);
    auto* customize = makeButton(onboarding::customizeProjectsTitle, body);
    QObject::connect(customize, &QPushButton::clicked, &window,
                     [&window] { window.openSettingsTab(SettingsTab::projects); });
    layout->addWidget(customize, 0, Qt::AlignLeft);
    layout->addWidget(makeLabel(text(onboarding::projectsCaption), settingsFont(12), body, true));

    // The list last drawn, held through a shared pointer so that copies of the update closure see
    // the same one. It starts as none, not as an empty list, so the first update always goes
    // through, even when there are no projects.
    auto shown = std::make_shared<std::optional<std::vector<VirtualProject>>>();
    return {body, [&window, card, cardLayout, warnings, warningsLayout, shown] {
                const auto& sources = window.sources();
                std::vector<VirtualProject> projects =
                    sources.projects ? sources.projects() : std::vector<VirtualProject>{};
                if (*shown == projects) return;
                *shown = projects;
                // The card and the warnings follow the store's project list.
                while (QLayoutItem* item = cardLayout->takeAt(0)) {
                    // Deleting a layout item leaves its widget alone, so the widget is released
                    // separately. takeAt(0) moves the remaining items up, which is why the loop
                    // asks for index 0 until it gets null.
                    if (item->widget()) item->widget()->deleteLater();
                    delete item;
                }
                for (std::size_t index = 0; index < projects.size(); ++index) {
                    addShown(cardLayout, makeProjectRow(projects[index], card));
                    // A divider follows each row but the last: three projects give two dividers,
                    // one project gives none.
                    if (index + 1 < projects.size()) {
                        auto* divider = new QFrame(card);
                        divider->setFrameShape(QFrame::HLine);
                        divider->setFrameShadow(QFrame::Plain);
                        divider->setForegroundRole(QPalette::Mid);
                        divider->setObjectName(QStringLiteral("projectDivider"));
                        divider->setContentsMargins(54, 0, 0, 0);
                        addShown(cardLayout, divider);
                    }
                }
                while (QLayoutItem* item = warningsLayout->takeAt(0)) {
                    if (item->widget()) item->widget()->deleteLater();
                    delete item;
                }
                if (sources.keyboardLayout != nullptr)
                    for (const std::string& warning :
                         onboardingShortcutWarnings(projects, *sources.keyboardLayout))
                        addShown(warningsLayout, makeSymbolLabel("exclamationmark.triangle.fill",
                                                                 QString::fromStdString(warning),
                                                                 settingsFont(12), warnings, red));
                // Hidden when empty, since Qt leaves out a hidden widget together with its share
                // of the column's spacing; shown empty, it would leave a double gap between the
                // card and the button.
                warnings->setVisible(warningsLayout->count() > 0);
            }};
}

// ---- Applications ----

class ApplicationsPage final {
public:
    // Builds the widgets that stay for the life of the page. The object is not a widget itself:
    // the body owns what is made here, and the members only point to it. The rows for the
    // applications are left to update.
    ApplicationsPage(OnboardingWindow& window, QWidget* body) : window_(window) {
        auto* layout = column(body, 16);
        auto* header = new QHBoxLayout();
        header->addWidget(
            makeLabel(text(onboarding::openApplicationsTitle), settingsFont(13, QFont::DemiBold), body));
        header->addStretch();
        refresh_ = makeButton(onboarding::refreshTitle, body);
        refresh_->setIcon(
            onboardingSymbolIcon("arrow.clockwise", body->palette().color(QPalette::ButtonText), 16));
        QObject::connect(refresh_, &QPushButton::clicked, &window,
                         [&window] { window.refreshAdoptionWindows(); });
        header->addWidget(refresh_);
        layout->addLayout(header);

        sections_ = new QWidget(body);
        sectionsLayout_ = column(sections_, 16);
        layout->addWidget(sections_);
        note_ = makeLabel(text(onboarding::adoptionNote), settingsFont(10), body, true);
        layout->addWidget(note_);
        assign_ = makeButton(onboarding::assignSelectedTitle, body);
        QObject::connect(assign_, &QPushButton::clicked, &window, [&window] {
            if (window.sources().assignSelected) window.sources().assignSelected();
        });
        layout->addWidget(assign_, 0, Qt::AlignLeft);

        empty_ = new TintedBox(12, 0.04, false, body);
        auto* emptyLayout = new QHBoxLayout(empty_);
        emptyLayout->setContentsMargins(18, 18, 18, 18);
        emptyLayout->addWidget(
            makeSymbolLabel("macwindow", text(OnboardingAdoption::emptyText), settingsFont(12), empty_));
        layout->addWidget(empty_);
        message_ = makeLabel(QString(), settingsFont(12), body, true);
        message_->setObjectName(QStringLiteral("adoptionMessage"));
        layout->addWidget(message_);
        rules_ = makeButton(onboarding::manageRulesTitle, body);
        QObject::connect(rules_, &QPushButton::clicked, &window,
                         [&window] { window.openSettingsTab(SettingsTab::rules); });
        layout->addWidget(rules_, 0, Qt::AlignLeft);
    }

    // Order matters: rows are rebuilt first when needed, then each picker is set, because new
    // pickers start on their first entry and take their choice from the adoption state in the
    // loop.
    void update() {
        const OnboardingAdoption& adoption = window_.adoption();
        const auto& sources = window_.sources();
        const bool hasWindows = !adoption.windows().empty();
        std::vector<VirtualProject> projects =
            sources.projects ? sources.projects() : std::vector<VirtualProject>{};
        const auto sections = adoption.sections();
        // The projects count as well as the sections, because their names and ids fill every
        // picker. Equal lists keep the existing pickers, and with them the keyboard focus.
        if (sections != shownSections_ || projects != shownProjects_) rebuildSections(sections, projects);
        // Each picker shows its application's entry, "Leave unassigned" without one.
        for (auto& [bundleIdentifier, picker] : pickers_) {
            const auto found = adoption.destinations().find(bundleIdentifier);
            // Entry 0 leaves the application unassigned and the projects follow from 1. If the
            // destination is the second project, findData returns 2; for a project that is no
            // longer listed it returns -1, which max turns into 0.
            const int index = found == adoption.destinations().end()
                                  ? 0
                                  : picker->findData(QString::fromStdString(found->second.rawValue));
            const QSignalBlocker blocker(picker);
            picker->setCurrentIndex(std::max(index, 0));
        }
        sections_->setVisible(hasWindows);
        note_->setVisible(hasWindows);
        assign_->setVisible(hasWindows);
        assign_->setEnabled(adoption.canAssign(window_.admitsExplicitCommands()));
        // The empty box and the list exclude each other; the message below depends on neither and
        // may appear with either.
        empty_->setVisible(!hasWindows);
        message_->setVisible(adoption.message().has_value());
        message_->setText(adoption.message() ? QString::fromStdString(*adoption.message()) : QString());
    }

private:
    void rebuildSections(const std::vector<OnboardingAdoption::Section>& sections,
                         const std::vector<VirtualProject>& projects) {
        shownSections_ = sections;
        shownProjects_ = projects;
        pickers_.clear();
        while (QLayoutItem* item = sectionsLayout_->takeAt(0)) {
            // deleteLater waits for the event loop, so a picker that is still sending its signal
            // is not destroyed in the middle of it if a refresh from that signal leads here.
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        auto* installed = window_.sources().installedApplications;
        for (const auto& section : sections) {
            auto* box = new QWidget(sections_);
            auto* boxLayout = column(box, 5);
            auto* pickerRow = new QHBoxLayout();
            // The installed name is looked up only with a reader and a section that has an
            // identifier; otherwise the label is chosen from the section's own values.
            const std::string name =
                adoptionApplicationLabel(section.bundleIdentifier,
                                         installed != nullptr && !section.bundleIdentifier.empty()
                                             ? installed->localizedName(section.bundleIdentifier)
                                             : std::nullopt,
                                         section.applicationName);
            auto* label = makeLabel(QString::fromStdString(name), settingsFont(13), box);
            label->setWordWrap(false);
            pickerRow->addWidget(label);
            pickerRow->addStretch();
            auto* picker = new QComboBox(box);
            picker->setAccessibleName(QString::fromStdString(name));
            // Its data is a null string, the mark for no project that the handler below tests with
            // isEmpty. It must stay first, because update falls back to index 0.
            picker->addItem(text(OnboardingAdoption::leaveUnassigned), QString());
            for (const VirtualProject& project : projects)
                picker->addItem(QString::fromStdString(project.name),
                                QString::fromStdString(project.id.rawValue));
            // activated comes only from the user's choice, unlike currentIndexChanged. The
            // identifier is copied into the lambda, since the section it comes from may be
            // replaced by a later rebuild.
            QObject::connect(picker, &QComboBox::activated, &window_,
                             [this, picker, bundleIdentifier = section.bundleIdentifier](int index) {
                                 const QString id = picker->itemData(index).toString();
                                 // The choice is stored before the refresh, so what the refresh
                                 // reads already includes it. A project's entry passes its id; the
                                 // first entry passes none.
                                 window_.adoption().setDestination(
                                     bundleIdentifier, id.isEmpty()
                                                           ? std::nullopt
                                                           : std::optional(ProjectID{id.toStdString()}));
                                 window_.refresh();
                             });
            pickerRow->addWidget(picker);
            boxLayout->addLayout(pickerRow);
            boxLayout->addWidget(makeLabel(QString::fromStdString(adoptionDetailText(section, name)),
                                           settingsFont(10), box, true));
            addShown(sectionsLayout_, box);
            pickers_.emplace_back(section.bundleIdentifier, picker);
        }
        // Tab follows the page from top to bottom; pickers made after the buttons would come last.
        QWidget* previous = refresh_;
        // Each call puts the second widget right after the first, so the chain has to be laid from
        // front to back. With two pickers the order becomes refresh, first picker, second picker,
        // assign, rules; with none, refresh is followed by assign.
        for (const auto& entry : pickers_) {
            QWidget::setTabOrder(previous, entry.second);
            previous = entry.second;
        }
        QWidget::setTabOrder(previous, assign_);
        QWidget::setTabOrder(assign_, rules_);
    }

    OnboardingWindow& window_;
    QPushButton* refresh_ = nullptr;
    QWidget* sections_ = nullptr;
    QVBoxLayout* sectionsLayout_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* assign_ = nullptr;
    QPushButton* rules_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* message_ = nullptr;
    // What the present rows were built from; update compares with these two to decide on a
    // rebuild.
    std::vector<OnboardingAdoption::Section> shownSections_;
    std::vector<VirtualProject> shownProjects_;
    // One entry per section, in the order shown, pairing its identifier with its picker. The
    // pointers hold until the next rebuild, which clears the list before it releases the widgets.
    std::vector<std::pair<std::string, QComboBox*>> pickers_;
};

OnboardingStepBody applicationsBody(OnboardingWindow& window, QWidget* body) {
    // The page lives as long as the update closure that shares it. The pickers' handlers use it
    // through a plain `this`, so the closure must be kept for as long as the body can receive
    // input.
    auto page = std::make_shared<ApplicationsPage>(window, body);
    return {body, [page] { page->update(); }};
}

// ---- First switch, finish and the completion card ----

QPushButton* addReturnButton(OnboardingWindow& window, QVBoxLayout* layout, QWidget* body) {
    auto* button = makeButton(onboarding::returnToPreviousProjectTitle, body);
    QObject::connect(button, &QPushButton::clicked, &window, [&window] { window.returnToPreviousProject(); });
    layout->addWidget(button, 0, Qt::AlignLeft);
    // Handed back so that the page can decide when it shows: both callers tie it to the recorded
    // source of the first switch.
    return button;
}

OnboardingStepBody firstSwitchBody(OnboardingWindow& window, QWidget* body) {
    auto* layout = column(body, 16);
    auto group = makeGroup(window, OnboardingStep::firstSwitch, body);
    layout->addWidget(group.frame);
    auto* target = new QWidget(group.frame);
    auto* targetLayout = new QHBoxLayout(target);
    targetLayout->setContentsMargins(0, 0, 0, 0);
    targetLayout->setSpacing(8);
    auto* symbol = new QLabel(target);
    symbol->setFixedSize(20, 20);
    targetLayout->addWidget(symbol);
    auto* name = makeLabel(QString(), settingsFont(17, QFont::Medium), target);
    name->setObjectName(QStringLiteral("nextProjectName"));
    targetLayout->addWidget(name, 1);
    group.frame->content()->addWidget(target);
    auto* single = makeLabel(text(onboarding::oneProjectText), settingsFont(13), body, true);
    layout->addWidget(single);
    auto* undo = addReturnButton(window, layout, body);
    return {body, [&window, group = group.frame, symbol, name, single, undo] {
                const auto& sources = window.sources();
                const auto projects = sources.projects ? sources.projects() : std::vector<VirtualProject>{};
                const auto active = sources.activeProject ? sources.activeProject() : std::nullopt;
                // The first project in list order that is not active. With projects A and B and A
                // active it is B; with only A it is the end; with no active project the comparison
                // holds for each id, so it is A.
                const auto other =
                    std::find_if(projects.begin(), projects.end(),
                                 [&](const VirtualProject& project) { return project.id != active; });
                // Group and sentence exclude each other; an empty project list shows the sentence,
                // just as a lone active project does.
                group->setVisible(other != projects.end());
                single->setVisible(other == projects.end());
                if (other != projects.end()) {
                    name->setText(QString::fromStdString(other->name));
                    symbol->setPixmap(onboardingSymbolIcon(other->symbolName,
                                                           name->palette().color(QPalette::WindowText), 20)
                                          .pixmap(20, 20));
                }
                undo->setVisible(window.onboarding().progress().get().firstSwitchSource.has_value());
            }};
}

OnboardingStepBody finishBody(OnboardingWindow& window, QWidget* body) {
    auto* layout = column(body, 16);
    // A trial switch that acted on no window, or left windows shown: projects are set up, yet the user saw
    // nothing happen, or less than a switch does.
    const auto trialNote = [&window] {
        // Asked once for the note's first text and again in every update, so each use gets the
        // answer of that moment. An absent source counts as nothing to say.
        const auto& source = window.sources().trialSwitchNote;
        return source ? source() : std::nullopt;
    };
    // Made even when there is nothing to say, because the update can only show, hide or reword an
    // existing row.
    auto* note = makeSymbolLabel("exclamationmark.triangle.fill", text(trialNote().value_or(std::string())),
                                 settingsFont(12), body, orange);
    note->setObjectName(QStringLiteral("trialSwitchNote"));
    layout->addWidget(note);
    auto group = makeGroup(window, OnboardingStep::finish, body);
    layout->addWidget(group.frame);
    auto* login = new SettingsToggleRow(text(onboarding::launchAtLoginTitle), std::nullopt, group.frame);
    login->setObjectName(QStringLiteral("launchAtLogin"));
    // Passes the wish on and keeps no state of its own. The update sets the switch again from the
    // controller's status, so what it shows then is the controller's state and not the click.
    login->onToggled = [&window](bool on) {
        if (window.sources().setLaunchAtLogin) window.sources().setLaunchAtLogin(on);
    };
    group.frame->content()->addWidget(login);
    auto* loginError = makeLabel(QString(), settingsFont(12), group.frame);
    setTextColour(*loginError, red);
    group.frame->content()->addWidget(loginError);
    // No update service here: the automatic-check choice is never offered.
    auto* undo = addReturnButton(window, layout, body);
    return {body, [&window, login, loginError, undo, note, trialNote, update = group.update] {
                update();
                const std::optional<std::string> noted = trialNote();
                note->setVisible(noted.has_value());
                // The row is searched for its text label by the name makeSymbolLabel gave it.
                // Without a note the label is emptied, so no old text stays in the hidden row.
                if (auto* label = note->findChild<QLabel*>(QStringLiteral("symbolLabelText")))
                    label->setText(text(noted.value_or(std::string())));
                const LaunchAtLoginController* controller = window.sources().launchAtLogin;
                // Without a controller the switch is off and disabled. While the controller is
                // updating it is disabled too, so that a second change cannot be started from here
                // before the first ends.
                login->setOn(controller != nullptr && onboarding::launchAtLoginIsOn(controller->status()));
                login->setEnabled(controller != nullptr && !controller->isUpdating());
                const auto error = controller != nullptr ? controller->errorMessage() : std::nullopt;
                loginError->setVisible(error.has_value());
                loginError->setText(error ? QString::fromStdString(onboarding::launchAtLoginErrorText(*error))
                                          : QString());
                undo->setVisible(window.onboarding().progress().get().firstSwitchSource.has_value());
            }};
}

OnboardingStepBody completionBody(OnboardingWindow& window, QWidget* body) {
    auto* layout = column(body, 20);
    // Read once, since the update is empty: the card's texts and its resume button reflect the
    // state in which it was built.
    const bool didSkip = window.onboarding().progress().get().didSkip;
    const auto card = onboarding::completionCard(didSkip, window.trayHostPresent());
    auto* symbol = new QLabel(body);
    symbol->setPixmap(
        onboardingSymbolIcon("checkmark.circle", body->palette().color(QPalette::PlaceholderText), 36)
            .pixmap(36, 36));
    layout->addWidget(symbol);
    auto* title = makeLabel(text(card.title), settingsFont(30, QFont::DemiBold), body);
    title->setObjectName(QStringLiteral("completionTitle"));
    layout->addWidget(title);
    layout->addWidget(makeLabel(text(card.text), settingsFont(17), body, true));
    if (card.offersResume) {
        auto* resume = makeButton(onboarding::resumeSetupTitle, body);
        resume->setMinimumHeight(32);
        QObject::connect(resume, &QPushButton::clicked, &window,
                         [&window] { window.setLocalError(onboarding::resumeSetup(window.onboarding())); });
        layout->addWidget(resume, 0, Qt::AlignLeft);
    }
    return {body, {}};
}

}  // namespace

QIcon onboardingSymbolIcon(std::string_view name, const QColor& colour, int side) {
    if (const auto symbol = boardSymbolNamed(name)) return boardSymbolIcon(*symbol, colour, side);
    // The phase states and the few names with no drawing of their own.
    if (name == "circle" || name == "circle.inset.filled") {
        return drawnIcon(side, [&](QPainter& painter, const QRectF& box) {
            painter.setRenderHint(QPainter::Antialiasing);
            // The figures are laid out on a grid of 16 and scaled to the box: in a box 32 wide a
            // unit is 2, so the circle starts at 3 and is 26 across. The inner disc, from 4.5 to
            // 11.5, shares the ring's centre at 8.
            const double unit = box.width() / 16.0;
            painter.setPen(QPen(colour, 1.5 * unit));
            painter.drawEllipse(QRectF(1.5 * unit, 1.5 * unit, 13 * unit, 13 * unit));
            // The ring is drawn with a pen and no brush; the filled variant then adds a disc
            // without a pen, which leaves a clear gap between the two.
            if (name == "circle.inset.filled") {
                painter.setPen(Qt::NoPen);
                painter.setBrush(colour);
                painter.drawEllipse(QRectF(4.5 * unit, 4.5 * unit, 7 * unit, 7 * unit));
            }
        });
    }
    const std::pair<std::string_view, BoardSymbol> standIns[] = {
        {"checkmark.circle", BoardSymbol::checkmarkCircleFill},
        {"checkmark.shield", BoardSymbol::lockShield},
        {"hand.raised", BoardSymbol::minusCircle},
    };
    for (const auto& [standIn, symbol] : standIns)
        if (standIn == name) return boardSymbolIcon(symbol, colour, side);
    return boardSymbolIcon(name, colour, side);
}

// Picks the builder for a step; no step gives the completion card. The bodies come back as built:
// names, notes and visibility that depend on state are right only after the caller has run the
// update, where there is one.
OnboardingStepBody makeOnboardingStepBody(OnboardingWindow& window, std::optional<OnboardingStep> step) {
    // Created without a parent, so it belongs to the caller until it is placed in another widget.
    auto* body = new QWidget();
    if (!step) return completionBody(window, body);
    switch (*step) {
        case OnboardingStep::welcome:
            return welcomeBody(body);
        case OnboardingStep::privacy:
            return privacyBody(window, body);
        case OnboardingStep::accessibility:
            return accessibilityBody(window, body);
        case OnboardingStep::demonstration:
            return demonstrationBody(window, body);
        // Both steps show the same page, which carries the shortcuts as badges and warnings.
        case OnboardingStep::projects:
        case OnboardingStep::shortcuts:
            return projectsBody(window, body);
        case OnboardingStep::applications:
            return applicationsBody(window, body);
        case OnboardingStep::firstSwitch:
            return firstSwitchBody(window, body);
        case OnboardingStep::finish:
            return finishBody(window, body);
    }
    // There is no default case, so a compiler can point out a step missing above; a value outside
    // the enumeration ends here with an empty page and no update.
    return {body, {}};
}

}  // namespace quorvane
