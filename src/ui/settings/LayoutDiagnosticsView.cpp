/*
 * Turns the layout controller's results into text labels and updates them through observed values.
 * refresh() changes the fixed labels and their visibility in place, while rebuildEntries() drops
 * the list of passes and starts again at its first page. A change of the last result alone
 * therefore leaves the list and its scroll position as they are. The widgets inside the group come
 * from a callback, so both methods test guarded pointers and skip what does not exist.
 * buildMoreEntries() adds entries a page at a time, with builtCount_ as the position reached in
 * the results.
 */
#include "ui/settings/LayoutDiagnosticsView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/AppRuntimeController.h"
#include "layout/ProjectLayoutController.h"
#include "store/ProjectStore.h"
#include "ui/LiteralText.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsControlGroup.h"
#include "ui/settings/SettingsDisclosureGroup.h"
#include "ui/settings/SettingsPainting.h"
#include "workspace/WorkspaceController.h"

namespace quorvane {

namespace {

using Style = LayoutDiagnosticsLine::Style;
using Tone = LayoutDiagnosticsLine::Tone;

QString diagnosticsText(const std::string& text) {
    return QString::fromStdString(text);
}

// Reads the colour scheme at the moment of the call. A label keeps its shade until it is styled
// again: the summary at the next refresh(), an entry line when the list is rebuilt.
QColor orange(const QWidget& widget) {
    return settingsEnvironment(widget).scheme == SettingsColorScheme::dark ? QColor(255, 159, 10)
                                                                           : QColor(255, 149, 0);
}

}  // namespace

QLabel* LayoutDiagnosticsView::makeLine(const LayoutDiagnosticsLine& line, QWidget* parent) {
    auto* label = new QLabel(diagnosticsText(line.text), parent);
    label->setWordWrap(true);
    // Without this QLabel guesses the format, and text that looks like markup would be rendered
    // instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    // Callout gets 12 and caption 10. The remaining styles fall through to 9.5, so the two
    // monospaced ones look the same here.
    QFont font = settingsFont(line.style == Style::callout ? 12 : line.style == Style::caption ? 10 : 9.5);
    if (line.style == Style::monospacedCaption || line.style == Style::monospacedCaption2) {
        font.setFamily(QStringLiteral("monospace"));
        // The hint lets Qt pick another fixed-pitch font when no family called "monospace" is
        // installed.
        font.setStyleHint(QFont::Monospace);
    }
    label->setFont(font);
    // The first three tones only name a palette role, so they follow later palette changes. Orange
    // has no role and is written into the label's own palette as a fixed colour.
    switch (line.tone) {
        case Tone::standard:
        case Tone::primary:
            label->setForegroundRole(QPalette::WindowText);
            break;
        case Tone::secondary:
            label->setForegroundRole(QPalette::PlaceholderText);
            break;
        case Tone::orange: {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, orange(*label));
            label->setPalette(palette);
            break;
        }
    }
    if (line.selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

LayoutDiagnosticsView* LayoutDiagnosticsView::forRuntime(AppRuntimeController& runtime, QWidget* parent) {
    // The cast gives null both for an empty controller and for one of another type, so callers
    // must be ready for no view in either case.
    auto* controller =
        dynamic_cast<ProjectLayoutController*>(runtime.workspace().state().layoutController.get().get());
    if (controller == nullptr) return nullptr;
    return new LayoutDiagnosticsView(runtime.projectStore(), *controller, parent);
}

// The store and the controller are kept by reference and must outlive the view.
LayoutDiagnosticsView::LayoutDiagnosticsView(ProjectStore& store, ProjectLayoutController& controller,
                                             QWidget* parent)
    : QWidget(parent), store_(store), controller_(controller) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    summary_ = makeLiteralLabel(QString(), this);
    summary_->setWordWrap(true);
    summary_->setFont(settingsFont(12));
    layout->addWidget(summary_);
    groupTitle_ = makeLiteralLabel(QString());
    // The callback fills in clear_, empty_, scroll_ and entries_, which stay null until it has
    // run.
    group_ = new SettingsDisclosureGroup(
        groupTitle_, [this] { return makeGroupContent(); }, this);
    layout->addWidget(group_);
    layout->addStretch(1);

    // The last result feeds only the fixed labels, so the list is not rebuilt for it.
    observation_.watch(controller_.lastResult(), [this] { refresh(); });
    observation_.watch(controller_.results(), [this] {
        refresh();
        rebuildEntries();
    });
    observation_.watch(store_.projects(), [this] { rebuildEntries(); });
    // The summary and the title were created empty; this gives them their first text.
    refresh();
}

// Walks the layout instead of keeping a second list, so the order is that in which the entries
// were added. The result is empty while there is no list.
std::vector<QWidget*> LayoutDiagnosticsView::builtEntries() const {
    std::vector<QWidget*> built;
    if (entries_ == nullptr) return built;
    for (int i = 0; i < entries_->layout()->count(); ++i)
        if (QWidget* entry = entries_->layout()->itemAt(i)->widget()) built.push_back(entry);
    return built;
}

QWidget* LayoutDiagnosticsView::makeGroupContent() {
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->addWidget(makeSettingsCaption(QString::fromUtf8(LayoutDiagnosticsModel::caption), content), 1);
    clear_ = SettingsButton::action(QString::fromUtf8(LayoutDiagnosticsModel::clearTitle), false, content);
    // Touches no widget itself: the view changes through the watch on the controller's results.
    QObject::connect(clear_, &QAbstractButton::clicked, this, [this] { controller_.clearResults(); });
    header->addWidget(clear_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    empty_ = makeSettingsCaption(QString::fromUtf8(LayoutDiagnosticsModel::emptyPassList), content);
    column->addWidget(empty_);
    scroll_ = new QScrollArea(content);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Beyond this height the list scrolls instead of growing. buildMoreEntries() measures its
    // distance from the end with the same constant.
    scroll_->setMaximumHeight(LayoutDiagnosticsModel::maximumListHeight);
    QObject::connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
                     [this] { buildMoreEntries(); });
    column->addWidget(scroll_);
    // These two calls must come last. Each skips pointers that are still null, so an earlier call
    // would leave the new widgets unfilled.
    rebuildEntries();
    refresh();
    return content;
}

void LayoutDiagnosticsView::refresh() {
    const LayoutDiagnosticsContent content = LayoutDiagnosticsModel::content(
        controller_.lastResult().get(), controller_.results().get(), store_.projects().get());
    summary_->setVisible(content.summary.has_value());
    if (content.summary) {
        summary_->setText(diagnosticsText(content.summary->text));
        QPalette palette = summary_->palette();
        // Both tones overwrite the same palette entry, so orange does not linger once a later
        // summary has another tone.
        palette.setColor(QPalette::WindowText, content.summary->tone == Tone::orange
                                                   ? orange(*summary_)
                                                   : palette.color(QPalette::PlaceholderText));
        summary_->setPalette(palette);
    }
    groupTitle_->setText(diagnosticsText(content.groupTitle));
    // These three widgets live inside the group, and their QPointers become null when it deletes
    // them.
    if (clear_ != nullptr) clear_->setEnabled(content.clearEnabled);
    if (empty_ != nullptr) empty_->setVisible(content.emptyText.has_value());
    if (scroll_ != nullptr) scroll_->setVisible(content.passCount != 0);
}

void LayoutDiagnosticsView::rebuildEntries() {
    // With no list there is nothing to rebuild; makeGroupContent() calls this again when it
    // creates one.
    if (scroll_ == nullptr) return;
    auto* entries = new QWidget();
    auto* column = new QVBoxLayout(entries);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    column->setAlignment(Qt::AlignTop);
    scroll_->setWidget(entries);  // deletes the previous list
    entries_ = entries;
    // Zero makes buildMoreEntries() pass over its scroll test, so a new list gets its first page
    // at once, wherever the scroll bar stands.
    builtCount_ = 0;
    buildMoreEntries();
}

void LayoutDiagnosticsView::buildMoreEntries() {
    if (entries_ == nullptr || scroll_ == nullptr) return;
    const QScrollBar& bar = *scroll_->verticalScrollBar();
    // A page at first, then a page more whenever the list is scrolled near its end.
    if (builtCount_ != 0 && bar.value() < bar.maximum() - 2 * LayoutDiagnosticsModel::maximumListHeight)
        return;
    // Read anew for each page, since no reference into the results is kept between calls. That
    // builtCount_ still fits them rests on the rebuild that follows each observed change.
    const std::vector<ProjectLayoutResult>& results = controller_.results().get();
    const std::vector<VirtualProject>& projects = store_.projects().get();
    // With 12 results and pages of 5, successive calls stop at 5, 10 and 12. After that the end
    // equals builtCount_ and the loop adds nothing.
    const std::size_t end = std::min(results.size(), builtCount_ + entriesPerPage);
    for (; builtCount_ < end; ++builtCount_) {
        auto* entry = new QWidget(entries_);
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(5);
        for (const LayoutDiagnosticsLine& line :
             LayoutDiagnosticsModel::passEntry(results[builtCount_], projects))
            lines->addWidget(makeLine(line, entry));
        entries_->layout()->addWidget(entry);
    }
}

}  // namespace quorvane
