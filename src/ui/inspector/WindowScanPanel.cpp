/*
 * Lays out the scan row and the placeholder for an empty window list. The scan row sends a click
 * to the inspector model and draws its texts, progress and button state from the discovery
 * controller and that model. It watches nothing itself, so after construction its owner has to
 * call refresh() whenever that state changes. The placeholder holds fixed texts and a description
 * that its owner supplies.
 */
#include "ui/inspector/WindowScanPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/AppRuntimeController.h"
#include "tracking/WindowDiscoveryController.h"
#include "ui/inspector/InspectorStyle.h"
#include "ui/models/WorkspaceInspectorModel.h"
#include "ui/models/WorkspaceInspectorTexts.h"
#include "ui/settings/SettingsButton.h"
#include "ui/settings/SettingsPainting.h"

namespace quorvane {

// The model is kept by reference and read again on every refresh, so it must outlive the panel.
WindowScanPanel::WindowScanPanel(WorkspaceInspectorModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("scanRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(makeInspectorLabel(QString::fromUtf8(inspector_text::accessibleWindowsTitle),
                                        InspectorTextStyle::headline, InspectorTone::primary, this));
    summary_ = makeInspectorLabel({}, InspectorTextStyle::callout, InspectorTone::secondary, this);
    displayCount_ = makeInspectorLabel({}, InspectorTextStyle::caption, InspectorTone::secondary, this);
    texts->addWidget(summary_);
    texts->addWidget(displayCount_);
    // The stretch gives the texts all spare width, which keeps the progress bar and the button at
    // the far end of the row.
    row->addLayout(texts, 1);
    auto* progress = new QProgressBar(this);
    // Equal bounds of zero give a bar that moves without stating how far the scan has come. Its
    // visibility alone tells whether a scan is running.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(40, 8);
    progress_ = progress;
    row->addWidget(progress_);
    scan_ = SettingsButton::action(inspectorSymbolText(QString::fromUtf8(inspector_text::scanButtonSymbol),
                                                       QString::fromUtf8(inspector_text::scanButtonTitle)),
                                   false, this);
    // The click only starts the scan. The bar and the button do not change until the next
    // refresh().
    QObject::connect(scan_, &QAbstractButton::clicked, this, [this] { model_.scanWindows(); });
    row->addWidget(scan_);
    // The summary and the display count were created empty, so this first call fills them before
    // the panel is shown.
    refresh();
}

void WindowScanPanel::refresh() {
    const WindowDiscoveryController& discovery = model_.runtime().discovery();
    // The values are matched to the fields by position, so their order has to follow the struct.
    // Several are plain counts, and the compiler would not notice two of them swapped. The scan
    // date is reduced to whether there is one, which keeps "no scan yet" apart from a scan that
    // found zero windows.
    const ScanSummaryInputs inputs{
        discovery.lastScanDate().get().has_value(), discovery.managedWindows().get().size(),
        discovery.windows().get().size(),           discovery.applicationsScanned().get(),
        discovery.filteredWindows().get(),          discovery.issues().get().size(),
        discovery.elapsedMilliseconds().get()};
    summary_->setText(QString::fromStdString(scanSummaryText(inputs)));
    displayCount_->setText(QString::fromStdString(displayCountText(model_.displays().get().size())));
    progress_->setVisible(discovery.isScanning().get());
    // The model decides whether a scan may start; the panel does not derive it from the progress
    // state.
    scan_->setEnabled(model_.scanEnabled());
}

EmptyWindowListView::EmptyWindowListView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("emptyWindowList"));
    auto* column = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height equally, which centres the symbol
    // and the texts vertically.
    column->addStretch();
    auto* symbol =
        new QLabel(settingsSymbolGlyph(QString::fromUtf8(inspector_text::emptyWindowsSymbol)), this);
    symbol->setFont(settingsFont(32));
    // A palette role is used in place of a fixed colour, so the symbol follows the palette in
    // force.
    symbol->setForegroundRole(QPalette::PlaceholderText);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    auto* title = makeInspectorLabel(QString::fromUtf8(inspector_text::emptyWindowsTitle),
                                     InspectorTextStyle::headline, InspectorTone::primary, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    // The description stays blank until setDescription() is called.
    description_ = makeInspectorLabel({}, InspectorTextStyle::callout, InspectorTone::secondary, this);
    description_->setAlignment(Qt::AlignCenter);
    column->addWidget(description_);
    column->addStretch();
}

void EmptyWindowListView::setDescription(const QString& text) {
    description_->setText(text);
}

}  // namespace quorvane
