/*
 * Builds the feedback form and keeps it in step with its form model. User input travels one way: a
 * widget callback goes through editDraft, which hands the model a whole changed draft. The answer
 * comes back the other way: when the model signals a change, refresh rewrites the widgets from the
 * model's state. Copying and sending are left to the model, which gets the clipboard function,
 * executor and id source from the environment passed in. The change subscription has to start
 * after all widgets exist and end before the model is told that the form disappears.
 */
#include "ui/settings/FeedbackSettingsView.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

#include "ui/models/FeedbackDraftChecks.h"
#include "ui/models/SettingsSwitchOption.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"
#include "ui/settings/SettingsSlidingSwitcher.h"
#include "ui/settings/SettingsToggleRow.h"

namespace quorvane {
namespace {

// The position in this array is the segment index of the type picker: building segments, handling
// a selection and refresh all go through it. With this order, index 1 stands for idea everywhere.
constexpr FeedbackDraft::Category kCategories[] = {
    FeedbackDraft::Category::issue, FeedbackDraft::Category::idea, FeedbackDraft::Category::other};

// Passes the length explicitly because a string_view need not end in a null character. Input is
// read as UTF-8, the encoding toStdString produces on the way back from the editor.
QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// Plain text is forced because QLabel otherwise guesses the format, and a message that looks like
// markup would be rendered as such.
QLabel* wrappingLabel(const QString& value, double pointSize, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(settingsFont(pointSize));
    return label;
}

// Changes only the WindowText entry, on a copy of the label's palette, so the other colours stay
// as they were.
void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QColor feedbackSecondaryColor(const QWidget& widget) {
    return widget.palette().color(QPalette::PlaceholderText);
}

// Green and red have one shade for each colour scheme, for example red is (215, 0, 21) in light
// and (255, 69, 58) in dark. The secondary style leaves the switch and takes the palette's
// placeholder colour, which needs no case of its own for dark.
QColor styleColor(FeedbackFormModel::StatusStyle style, const QWidget& widget) {
    const bool dark = settingsEnvironment(widget).scheme == SettingsColorScheme::dark;
    switch (style) {
        case FeedbackFormModel::StatusStyle::green:
            return dark ? QColor(48, 209, 88) : QColor(36, 138, 61);
        case FeedbackFormModel::StatusStyle::red:
            return dark ? QColor(255, 69, 58) : QColor(215, 0, 21);
        case FeedbackFormModel::StatusStyle::secondary:
            break;
    }
    return feedbackSecondaryColor(widget);
}

}  // namespace

// The initialisers rely on environment_ being declared before model_ in the class: the parameter
// is moved from first, so the model has to be built from the member. Reading
// environment.currentDetails here instead would pick up a moved-from function.
FeedbackSettingsView::FeedbackSettingsView(FeedbackDraft& draft, std::shared_ptr<FeedbackSending> sender,
                                           Environment environment, QWidget* parent)
    : QWidget(parent),
      environment_(std::move(environment)),
      model_(draft,
             std::make_unique<FeedbackSubmissionController>(environment_.mainExecutor, std::move(sender),
                                                            environment_.uuids),
             environment_.currentDetails) {
    setObjectName(QStringLiteral("feedbackForm"));
    setFixedWidth(540);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);

    // Header
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* symbol = new QLabel(settingsSymbolGlyph(QStringLiteral("bubble.left.and.bubble.right")), this);
    symbol->setFont(settingsFont(28));
    symbol->setAccessibleName(QString());
    setTextColor(symbol, feedbackSecondaryColor(*this));
    header->addWidget(symbol, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(5);
    auto* title = new QLabel(QStringLiteral("Help shape Quorvane"), this);
    title->setFont(settingsFont(22, QFont::DemiBold));
    titles->addWidget(title);
    auto* subtitle = wrappingLabel(
        QStringLiteral("Tell us what’s working, what isn’t, or what you’d like next."), 13, this);
    setTextColor(subtitle, feedbackSecondaryColor(*this));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    // Type picker
    picker_ = new SettingsSlidingSwitcher(
        QStringLiteral("Feedback type"), std::size(kCategories),
        [this](std::size_t index) {
            // Rebuilds the whole list for the index asked about, marking just that segment as
            // selected: index 2 gives issue and idea unselected and other selected.
            std::vector<SettingsSwitchSegment> segments;
            for (std::size_t i = 0; i < std::size(kCategories); ++i) {
                segments.push_back(
                    SettingsSwitchSegment{.title = std::string(feedbackCategoryTitle(kCategories[i])),
                                          .help = {},
                                          .icon = {},
                                          .isSelected = i == index});
            }
            return segments;
        },
        this);
    // The index needs no range check as long as the switcher is created with the size of
    // kCategories, as above.
    picker_->onSelect = [this](std::size_t index) {
        editDraft([index](FeedbackDraft& draft) { draft.category = kCategories[index]; });
    };
    column->addWidget(picker_);

    // Message
    auto* message = new QVBoxLayout;
    message->setSpacing(8);
    auto* headline = new QLabel(QStringLiteral("Your feedback"), this);
    headline->setFont(settingsFont(13, QFont::DemiBold));
    message->addWidget(headline);
    hint_ = wrappingLabel(QString(), 11, this);
    setTextColor(hint_, feedbackSecondaryColor(*this));
    message->addWidget(hint_);
    editor_ = new QPlainTextEdit(this);
    editor_->setObjectName(QStringLiteral("feedbackMessage"));
    editor_->setAccessibleName(QStringLiteral("Your feedback"));
    editor_->setFont(settingsFont(13));
    editor_->setFixedHeight(170);
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->document()->setDocumentMargin(8);
    // Colours come from palette roles, so the editor follows light and dark without a new style
    // sheet; only the border is a fixed half-transparent grey.
    editor_->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: palette(base); color: palette(text); "
                       "border-radius: 8px; border: 1px solid rgba(128,128,128,0.35); }"));
    // The typed text can be captured by reference because editDraft runs the change before it
    // returns.
    QObject::connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        const std::string typed = editor_->toPlainText().toStdString();
        editDraft([&typed](FeedbackDraft& draft) { draft.message = typed; });
    });
    message->addWidget(editor_);
    validation_ = wrappingLabel(QString(), 11, this);
    message->addWidget(validation_);
    column->addLayout(message);

    // Details
    auto* detailsColumn = new QVBoxLayout;
    detailsColumn->setSpacing(6);
    detailsSwitch_ =
        new SettingsToggleRow(QStringLiteral("Include app and Linux versions"), std::nullopt, this);
    detailsSwitch_->onToggled = [this](bool on) {
        editDraft([on](FeedbackDraft& draft) { draft.includesAppDetails = on; });
    };
    detailsColumn->addWidget(detailsSwitch_);
    details_ = new QLabel(this);
    // The details are shown as plain text and can be selected with the mouse, so the user can read
    // and take exactly what is listed.
    details_->setTextFormat(Qt::PlainText);
    details_->setFont(QFont(QStringLiteral("monospace"), 11));
    details_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    details_->setContentsMargins(20, 0, 0, 0);
    setTextColor(details_, feedbackSecondaryColor(*this));
    detailsColumn->addWidget(details_);
    auto* privacy =
        wrappingLabel(QStringLiteral("No logs, window titles or workspace data are added."), 11, this);
    setTextColor(privacy, feedbackSecondaryColor(*this));
    detailsColumn->addWidget(privacy);
    column->addLayout(detailsColumn);

    // Status line and note
    status_ = wrappingLabel(QString(), 12, this);
    status_->setObjectName(QStringLiteral("feedbackStatus"));
    column->addWidget(status_);
    // The note is read from the model once, here; refresh does not update it, unlike the other
    // model texts on the form.
    note_ = wrappingLabel(text(model_.note()), 12, this);
    note_->setObjectName(QStringLiteral("feedbackNote"));
    setTextColor(note_, feedbackSecondaryColor(*this));
    column->addWidget(note_);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    // Button row
    auto* buttons = new QHBoxLayout;
    // The copy result sits at the left and the stretch after it pushes the three buttons to the
    // right edge, so they keep their place when the result appears or goes.
    copyStatus_ = wrappingLabel(QString(), 11, this);
    setTextColor(copyStatus_, feedbackSecondaryColor(*this));
    buttons->addWidget(copyStatus_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    done_ = SettingsButton::action(QStringLiteral("Done"), false, this);
    copy_ = SettingsButton::action(QStringLiteral("Copy feedback"), false, this);
    send_ = SettingsButton::action(QStringLiteral("Send feedback"), true, this);
    for (auto* button : {done_, copy_, send_}) buttons->addWidget(button, 0, Qt::AlignVCenter);
    column->addLayout(buttons);

    // In a dialog, Done has to end it through reject so that the dialog finishes with a result; in
    // a plain window closing is enough.
    QObject::connect(done_, &QAbstractButton::clicked, this, [this] {
        if (auto* sheet = qobject_cast<QDialog*>(window())) {
            sheet->reject();
        } else {
            window()->close();
        }
    });
    QObject::connect(copy_, &QAbstractButton::clicked, this,
                     [this] { model_.copy(environment_.putOnClipboard); });
    QObject::connect(send_, &QAbstractButton::clicked, this, [this] { model_.send(); });
    // Escape clicks the Done button rather than repeating its handler, so both leave the form by
    // the same path. The shortcut context limits it to times when the focus is inside this form.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, done_, &QAbstractButton::click);
    // Qt treats the main Return key and the keypad's Enter as two different keys, so each needs
    // its own shortcut.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* sendKey = new QShortcut(QKeySequence(key), this);
        sendKey->setContext(Qt::WidgetWithChildrenShortcut);
        // In the message editor Return starts a new line; elsewhere in the form it sends.
        QObject::connect(sendKey, &QShortcut::activated, this, [this] {
            // A key press that activates a shortcut does not go on to the focused widget, so the
            // line break has to be inserted by hand. It replaces the selected text, if there is
            // any, as typing would.
            if (editor_->hasFocus()) {
                editor_->insertPlainText(QStringLiteral("\n"));
            } else {
                model_.send();
            }
        });
    }

    // Comes last because refresh uses the widget pointers set above. The direct call fills the
    // labels created empty and gives the widgets their first visibility and enabled state.
    changed_ = model_.changed.connect([this] { refresh(); });
    refresh();
}

// Disconnecting first keeps a change signalled by disappear from running refresh on a view that is
// being destroyed.
FeedbackSettingsView::~FeedbackSettingsView() {
    changed_.disconnect();
    model_.disappear();
}

// Returns false when there is no clipboard or the text read back differs. Clearing first keeps an
// identical text from an earlier copy from passing for a new one. Both sides of the comparison go
// through the same UTF-8 conversion.
bool FeedbackSettingsView::putOnSystemClipboard(const std::string& value) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    clipboard->clear();
    clipboard->setText(text(value));
    return clipboard->text() == text(value);
}

// Puts the cursor in the message editor each time the form is shown, so the user can type at once.
void FeedbackSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    editor_->setFocus(Qt::OtherFocusReason);
}

// Applies the change to a copy and hands the complete draft to the model, so a callback sets one
// field and the rest carry over. Choosing another type, for example, keeps the message already
// typed.
void FeedbackSettingsView::editDraft(const std::function<void(FeedbackDraft&)>& change) {
    FeedbackDraft draft = model_.draft();
    change(draft);
    model_.edit(std::move(draft));
}

// Writes the full state each time instead of tracking what changed, so it can run after any model
// change. Input is locked while the model does not allow editing.
void FeedbackSettingsView::refresh() {
    const FeedbackDraft& draft = model_.draft();
    const bool editing = model_.editingEnabled();
    for (std::size_t i = 0; i < std::size(kCategories); ++i) {
        if (kCategories[i] == draft.category) picker_->setSelection(i);
    }
    picker_->setEnabled(editing);
    // While the user types, the draft already equals the editor's text and this is skipped;
    // setPlainText would otherwise move the cursor to the start and drop the undo history. When
    // the draft differs, signals are blocked so that the replacement does not come back through
    // textChanged as another edit.
    if (editor_->toPlainText().toStdString() != draft.message) {
        const QSignalBlocker block(editor_);
        editor_->setPlainText(text(draft.message));
    }
    editor_->setReadOnly(!editing);
    editor_->setEnabled(editing);
    hint_->setText(text(model_.hint()));

    const auto validation = model_.validationMessage();
    validation_->setVisible(validation.has_value());
    validation_->setText(validation ? text(*validation) : QString());
    // The colour is looked up on each refresh because the shade depends on the colour scheme at
    // that moment.
    setTextColor(validation_, styleColor(FeedbackFormModel::StatusStyle::red, *this));

    detailsSwitch_->setOn(draft.includesAppDetails);
    detailsSwitch_->setEnabled(editing);
    const auto summary = model_.detailsSummary();
    details_->setVisible(summary.has_value());
    details_->setText(summary ? text(*summary) : QString());

    const auto line = model_.statusLine();
    // Without a status line the label is only hidden and keeps its old text and colour; both are
    // replaced before it is shown with a new line.
    status_->setVisible(line.has_value());
    if (line) {
        status_->setText(settingsSymbolGlyph(text(line->symbol)) + QStringLiteral("  ") + text(line->text));
        setTextColor(status_, styleColor(line->style, *this));
    }

    const auto& copied = model_.copyStatus();
    copyStatus_->setVisible(copied.has_value());
    copyStatus_->setText(copied ? text(*copied) : QString());

    copy_->setEnabled(model_.copyEnabled());
    send_->setText(text(model_.sendTitle()));
    send_->setEnabled(model_.sendEnabled());
}

}  // namespace quorvane
