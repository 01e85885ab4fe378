/*
 * Asks where a project's contents should go and has the model delete the project. The widgets hold
 * no state of their own: user input goes to the model, and the model's subscription calls
 * refresh(), which sets the widgets from it again. Both ways of closing, reject() and
 * closeEvent(), ask the model first, so the sheet stays open while it forbids dismissal.
 */
#include "ui/projects/ProjectDeletionSheet.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/LiteralText.h"
#include "ui/QtPopupPlacement.h"
#include "ui/projects/ProjectVisuals.h"

namespace quorvane {

// The model must not be null: it is read from the first label on. The initialisers use model_,
// since the parameter has been moved from, so model_ has to be declared ahead of the widgets.
ProjectDeletionSheet::ProjectDeletionSheet(std::shared_ptr<ProjectDeletionModel> model, QWidget* parent)
    : QDialog(parent),
      model_(std::move(model)),
      title_(makePlainLabel(model_->title(), this)),
      unassigned_(new QCheckBox(QString::fromLatin1(ProjectDeletionModel::unassignedLabel), this)),
      pickerLabel_(makePlainLabel(ProjectDeletionModel::pickerLabel, this)),
      picker_(new PlacedComboBox(this)),
      note_(makePlainLabel("", this)),
      activeNote_(makePlainLabel("", this)),
      error_(makePlainLabel("", this)),
      progress_(new QProgressBar(this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      delete_(new QPushButton(QStringLiteral("Delete project"), this)) {
    setWindowTitle(literalWindowTitle(QString::fromStdString(model_->title())));
    setWindowModality(Qt::WindowModal);
    // Closing just hides the sheet; its owner or parent has to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedWidth(460);

    QFont titleFont = title_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    title_->setWordWrap(true);
    auto* explanation = makePlainLabel(ProjectDeletionModel::explanation, this);
    explanation->setWordWrap(true);
    explanation->setForegroundRole(QPalette::PlaceholderText);
    for (QLabel* label : {note_, activeNote_, error_}) label->setWordWrap(true);
    note_->setForegroundRole(QPalette::PlaceholderText);
    QPalette red = error_->palette();
    red.setColor(QPalette::WindowText, QColor(0xff, 0x3b, 0x30));
    error_->setPalette(red);
    // An empty range makes the bar a busy indicator, as no share of the work is known.
    progress_->setRange(0, 0);
    progress_->setFixedSize(60, 8);
    progress_->setTextVisible(false);
    delete_->setObjectName(QStringLiteral("destructive"));
    // Push buttons in a dialog are auto-default unless told otherwise. With that off for both,
    // Enter does not trigger a deletion by accident.
    delete_->setDefault(false);
    delete_->setAutoDefault(false);
    cancel_->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(progress_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(delete_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(title_);
    column->addWidget(explanation);
    column->addWidget(unassigned_);
    column->addWidget(pickerLabel_);
    column->addWidget(picker_);
    column->addWidget(note_);
    column->addWidget(activeNote_);
    column->addWidget(error_);
    column->addLayout(buttons);

    // Filled once, here; refresh() selects among these items but does not rebuild them. The id
    // travels as item data, so projects with equal names stay distinct.
    for (const auto& destination : model_->destinations()) {
        // Item texts are drawn as typed: no markup, no mnemonics.
        picker_->addItem(QString::fromStdString(destination.name),
                         QString::fromStdString(destination.id.rawValue));
    }
    // activated fires for user choices alone, so the setCurrentIndex() in refresh() does not come
    // back here as a new choice.
    QObject::connect(picker_, &QComboBox::activated, this, [this](int index) {
        model_->setDestination(ProjectID{picker_->itemData(index).toString().toStdString()});
    });
    // toggled also fires when refresh() changes the box, but then it passes on the value the model
    // already holds.
    QObject::connect(unassigned_, &QCheckBox::toggled, this,
                     [this](bool on) { model_->setToUnassigned(on); });
    QObject::connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(delete_, &QPushButton::clicked, this, [this] { model_->deleteProject(); });
    // The callback captures a bare this, so the subscription must not outlive the sheet. The
    // direct call after it gives the widgets their first state.
    connection_ = model_->subscribe([this] { refresh(); });
    refresh();
}

// Cancel and the Escape key both arrive here.
void ProjectDeletionSheet::reject() {
    if (!model_->canDismiss()) return;
    QDialog::reject();
}

// Ignoring the event keeps the window open when the window system asks it to close.
void ProjectDeletionSheet::closeEvent(QCloseEvent* event) {
    if (!model_->canDismiss()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void ProjectDeletionSheet::refresh() {
    const bool working = model_->isWorking();
    const bool toUnassigned = model_->toUnassigned();
    unassigned_->setChecked(toUnassigned);
    pickerLabel_->setVisible(!toUnassigned);
    picker_->setVisible(!toUnassigned);
    const auto& destination = model_->destinationID();
    // No destination, or an id that is not among the items, gives -1, which leaves the picker
    // blank instead of showing a project that was not chosen.
    picker_->setCurrentIndex(destination ? picker_->findData(QString::fromStdString(destination->rawValue))
                                         : -1);
    note_->setText(QString::fromStdString(model_->destinationNote()));
    const auto activeNote = model_->activeProjectNote();
    activeNote_->setText(QString::fromStdString(activeNote.value_or("")));
    // Hidden, not just emptied, so the layout leaves no gap for a missing note; the error line
    // does the same.
    activeNote_->setVisible(activeNote.has_value());
    const auto& error = model_->errorMessage();
    error_->setText(error ? QStringLiteral("⚠ ") + QString::fromStdString(*error) : QString());
    error_->setVisible(error.has_value());
    progress_->setVisible(working);
    for (QWidget* control : std::initializer_list<QWidget*>{unassigned_, picker_, cancel_})
        control->setEnabled(!working);
    // Kept out of the loop above because the model decides this on more than whether work is
    // running.
    delete_->setEnabled(model_->canDelete());
}

}  // namespace quorvane
