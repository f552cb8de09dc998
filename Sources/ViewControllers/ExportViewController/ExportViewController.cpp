/*
 * Lets the user pick what to export and where, then runs the requests one at a time through
 * _service. onExport checks the folder, copies the choices into each request and starts the first;
 * onFinished starts the next or hands the outcome to end(), which unlocks the choices and emits
 * exportsEnded. _next is the index of the running request and _written gathers the files of the
 * finished ones. The first failure or cancellation ends the run, and the requests after it are not
 * started.
 */
#include "ExportViewController.h"

#include "ui_ExportViewController.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSettings>

Q_LOGGING_CATEGORY(lcExportWindow, "tandem.window.export")

ExportViewController::ExportViewController(const QList<ExportRequest> &requests, const QString &description,
                                           QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ExportViewController>())
    , _requests(requests)
{
    ui->setupUi(this);
    ui->spanLabel->setText(description);
    _exportButton = ui->buttonBox->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    _exportButton->setDefault(true);
    // The folder last chosen while it is there; otherwise the default, made when the export starts.
    const QString chosen = QSettings().value(kFolderKey).toString();
    ui->folderEdit->setText(!chosen.isEmpty() && QFileInfo(chosen).isDir() ? chosen : ExportService::defaultFolder());
    restoreChoices();

    // The composite's options make sense only with the composite ticked, and Export needs at least
    // one kind and one request. An empty request list therefore keeps the button off, which
    // onExport relies on when it starts _requests[0].
    const auto updateChoices = [this] {
        const bool composite = ui->compositeCheck->isChecked();
        for (QWidget *choice : {static_cast<QWidget *>(ui->layoutCombo), static_cast<QWidget *>(ui->mirrorCheck),
                                static_cast<QWidget *>(ui->overlayCheck), static_cast<QWidget *>(ui->layoutLabel)})
            choice->setEnabled(composite && !_service.isRunning());
        _exportButton->setEnabled(!_service.isRunning() && !_requests.isEmpty()
                                  && (composite || ui->originalCheck->isChecked()));
    };
    connect(ui->originalCheck, &QCheckBox::toggled, this, updateChoices);
    connect(ui->compositeCheck, &QCheckBox::toggled, this, updateChoices);
    // restoreChoices() ran before the toggles were connected, so the first state has to be worked
    // out by hand.
    updateChoices();
    connect(_exportButton, &QPushButton::clicked, this, &ExportViewController::onExport);
    // This reaches the override below, so the same button stops a running export or closes an idle
    // window.
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &ExportViewController::reject);
    connect(ui->chooseButton, &QPushButton::clicked, this, &ExportViewController::onChoose);
    // The service works on a thread of its own; Qt's default connection delivers signals emitted
    // there through this window's event loop, so the slots may touch widgets.
    connect(&_service, &ExportService::progress, this, &ExportViewController::onProgress);
    connect(&_service, &ExportService::finished, this, &ExportViewController::onFinished);
}

ExportViewController::~ExportViewController() = default;

// Each stored value falls back to what the form shows, so a first run keeps the form's defaults.
void ExportViewController::restoreChoices()
{
    const QSettings preferences;
    ui->originalCheck->setChecked(preferences.value(kOriginalKey, ui->originalCheck->isChecked()).toBool());
    ui->compositeCheck->setChecked(preferences.value(kCompositeKey, ui->compositeCheck->isChecked()).toBool());
    const int layout = preferences.value(kLayoutKey, ui->layoutCombo->currentIndex()).toInt();
    // A stored index outside the list is ignored: with three layouts, 3 or -1 leaves the current
    // one.
    if (layout >= 0 && layout < ui->layoutCombo->count())
        ui->layoutCombo->setCurrentIndex(layout);
    ui->mirrorCheck->setChecked(preferences.value(kMirrorKey, ui->mirrorCheck->isChecked()).toBool());
    ui->overlayCheck->setChecked(preferences.value(kOverlayKey, ui->overlayCheck->isChecked()).toBool());
}

// Called when an export is started, before the folder is checked, so the choices are kept even if
// the folder is refused. Closing the window without exporting keeps nothing.
void ExportViewController::saveChoices()
{
    QSettings preferences;
    preferences.setValue(kOriginalKey, ui->originalCheck->isChecked());
    preferences.setValue(kCompositeKey, ui->compositeCheck->isChecked());
    preferences.setValue(kLayoutKey, ui->layoutCombo->currentIndex());
    preferences.setValue(kMirrorKey, ui->mirrorCheck->isChecked());
    preferences.setValue(kOverlayKey, ui->overlayCheck->isChecked());
}

void ExportViewController::onChoose()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Export To"), ui->folderEdit->text());
    if (!folder.isEmpty())
        ui->folderEdit->setText(folder);
}

void ExportViewController::onExport()
{
    saveChoices();
    const QString folder = ui->folderEdit->text();
    if (folder == ExportService::defaultFolder())
        ExportService::makeDefaultFolder(nullptr);  // when it cannot be made, the check below says so
    if (!QFileInfo(folder).isDir()) {
        ui->statusLabel->setText(tr("Choose an existing folder to export to."));
        return;
    }
    // Stored only after the check above, so a folder that was refused is not remembered.
    QSettings().setValue(kFolderKey, folder);
    _folder = folder;
    const bool original = ui->originalCheck->isChecked();
    const bool composite = ui->compositeCheck->isChecked();
    _kind = original && composite ? ExportKind::both : composite ? ExportKind::composite : ExportKind::original;
    // The order must match the entries of layoutCombo, whose index picks the layout. The clamp
    // below turns -1, an empty selection, into the first entry.
    static const CompositeLayout layouts[] = {CompositeLayout::PictureInPicture, CompositeLayout::SideBySide,
                                              CompositeLayout::Stacked};
    for (ExportRequest &request : _requests) {
        request.directory = folder;
        request.layout = layouts[std::clamp(ui->layoutCombo->currentIndex(), 0, 2)];
        request.mirrorRear = ui->mirrorCheck->isChecked();
        request.overlay = ui->overlayCheck->isChecked();
    }
    // Each click on Export begins again with the first request and an empty list of files.
    _next = 0;
    _written.clear();
    setChoicesEnabled(false);
    startNext();
}

void ExportViewController::startNext()
{
    // The bar covers all requests together: with a maximum of 100, the second of four starts at
    // 100 * 1 / 4 = 25.
    ui->progressBar->setValue(ui->progressBar->maximum() * _next / std::max<int>(1, int(_requests.size())));
    ui->statusLabel->setText(tr("Exporting…"));
    _service.start(_kind, _requests[_next]);
}

void ExportViewController::onProgress(double fraction, double secondsLeft)
{
    // Finished requests count whole and the running one by its fraction: _next 1 and fraction 0.5
    // of four requests give 1.5 / 4 = 0.375. A negative time left moves the bar but leaves the
    // text alone.
    const double whole = (_next + fraction) / std::max<int>(1, int(_requests.size()));
    ui->progressBar->setValue(int(whole * ui->progressBar->maximum()));
    if (secondsLeft < 0)
        return;
    // The time left is the current export's; later ones are not known yet.
    const int seconds = qRound(secondsLeft);
    // Rounded to whole seconds first, so 59.6 becomes 60 and reads "About 1 min left", while 0.2
    // is raised to 1 s. 90 s reads as 2 min.
    ui->statusLabel->setText(seconds < 60 ? tr("About %1 s left").arg(std::max(seconds, 1))
                                          : tr("About %1 min left").arg(qRound(seconds / 60.0)));
}

void ExportViewController::onFinished(const ExportResult &result)
{
    if (result.ok) {
        _written += result.files;
        // With three requests, _next becomes 1 and 2 and starts another; at 3 the run is complete.
        if (++_next < _requests.size()) {
            startNext();
            return;
        }
        ui->progressBar->setValue(ui->progressBar->maximum());
        // The first request's directory speaks for them all, as onExport gave each the same one.
        end(tr("Exported into %1 (files: %2)")
                .arg(QDir::toNativeSeparators(_requests.first().directory))
                .arg(_written.size()),
            true);
        return;
    }
    // What was not written shows no progress.
    ui->progressBar->setValue(0);
    const QString kept = _written.isEmpty()
        ? QString()
        : QStringLiteral(" ") + tr("The files of the recordings exported before it stay (files: %1).").arg(_written.size());
    if (result.cancelled)
        end(tr("Export cancelled; it left no file behind.") + kept, false);
    else
        end(tr("Export failed: %1").arg(result.error) + kept, false);
}

// Shared ending of success, cancellation and failure. The choices are unlocked before the signal,
// so a listener finds the window ready for another export.
void ExportViewController::end(const QString &message, bool ok)
{
    qCInfo(lcExportWindow).noquote() << message;
    ui->statusLabel->setText(message);
    setChoicesEnabled(true);
    emit exportsEnded(message, ok);
}

void ExportViewController::abandon()
{
    if (_service.isRunning()) {
        qCInfo(lcExportWindow) << "the main window closes: the export is cancelled";
        _service.cancel();
    }
    // The base class is called directly, because the override would only cancel a running export
    // and keep the window open.
    QDialog::reject();
}

void ExportViewController::setChoicesEnabled(bool enabled)
{
    for (QWidget *choice : {static_cast<QWidget *>(ui->kindBox), static_cast<QWidget *>(ui->folderEdit),
                            static_cast<QWidget *>(ui->chooseButton)})
        choice->setEnabled(enabled);
    _exportButton->setEnabled(enabled);
    ui->buttonBox->button(QDialogButtonBox::Cancel)->setText(enabled ? tr("Close") : tr("Cancel"));
}

// Escape and the window's close button also arrive here in a QDialog, so neither can close the
// window in the middle of an export.
void ExportViewController::reject()
{
    // While exporting, Cancel stops the export; the window stays to say how it ended.
    if (_service.isRunning()) {
        _service.cancel();
        return;
    }
    QDialog::reject();
}
