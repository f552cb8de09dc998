/*
 * Watches for the camera's memory card and carries out the window's save, snapshot, settings,
 * information and site actions. The window is reached through _parts, whose callbacks may be
 * missing and are tested before they are called. A mounted volume leads through a timer to
 * checkCameraCard, which sets the settings button, emits cardChanged and offers the card in a
 * sheet; an unmount repeats the search but offers nothing. Saving and snapshots pause playback,
 * ask for a place, do their work and resume. Copies run in the background and end in
 * copyDidFinish.
 */
#include "FileOperationsController.h"

#include "AppDelegate.h"
#include "CameraCard.h"
#include "DiskSelectionViewController.h"
#include "InfoViewController.h"
#include "SettingViewController.h"
#include "SiteAddress.h"
#include "SnapshotName.h"
#include "StatusLine.h"
#include "VolumeMonitor.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QWidget>

namespace {

Q_LOGGING_CATEGORY(lcSnapshot, "tandem.snapshot")

constexpr char kSideBySideKey[] = "SnapshotSideBySide";

}  // namespace

FileOperationsController::FileOperationsController(const Window &parts, QObject *parent, SettingService &service)
    : QObject(parent)
    , _parts(parts)
    , _service(service)
    , _mountCheck(new QTimer(this))
{
    // Lets a CopyResult travel through queued signal connections, as copyFinished may need.
    qRegisterMetaType<CopyResult>();
    _mountCheck->setSingleShot(true);
    // Zero milliseconds means the next pass of the event loop, after the mount signal has been
    // handled.
    _mountCheck->setInterval(0);
    connect(_mountCheck, &QTimer::timeout, this, &FileOperationsController::checkCameraCard);
    // Without a monitor no mount or unmount is heard, and the check at the first appearance is
    // what remains.
    if (const VolumeMonitor *volumes = _service.volumes()) {
        connect(volumes, &VolumeMonitor::volumeMounted, this, &FileOperationsController::volumeDidMount);
        connect(volumes, &VolumeMonitor::volumeUnmounted, this, &FileOperationsController::volumeDidUnmount);
    }
    // Until the first card check the card is not known.
    if (_parts.settingButton) {
        // The original tooltip must be read before setCardFound(false) replaces it; setCardFound
        // puts it back once a card is in.
        _settingsToolTip = _parts.settingButton->toolTip();
        setCardFound(false);
    }
    if (_parts.siteButton)
        _parts.siteButton->setEnabled(siteAddress().isValid());
}

FileOperationsController::~FileOperationsController() = default;

QString FileOperationsController::findCameraCard()
{
    // The leading :: picks the free function; the bare name would mean this method.
    return ::findCameraCard(_service);
}

void FileOperationsController::viewDidAppear()
{
    // Later appearances do nothing, so a card the user has already dismissed is not offered again
    // just because the window comes back.
    if (_isLoadedOnce)
        return;
    _isLoadedOnce = true;
    checkCameraCard();
}

void FileOperationsController::checkCameraCard()
{
    const QString card = findCameraCard();
    setCardFound(!card.isEmpty());
    // An empty path is sent too; it tells listeners that no card is in.
    emit cardChanged(card);
    if (!card.isEmpty())
        offerCard(card);
}

void FileOperationsController::volumeDidMount()
{
    // Starting a pending single-shot timer restarts it, so several mounts reported together end in
    // one check and one sheet.
    _mountCheck->start();
}

// The volume that went need not be the card, so the search runs again. If card A is on offer and A
// is still found, the sheet stays; if nothing or another card is found, it closes.
void FileOperationsController::volumeDidUnmount()
{
    const QString card = findCameraCard();
    setCardFound(!card.isEmpty());
    emit cardChanged(card);
    // A sheet still offering a card that has gone would add nothing.
    if (_diskSheet && _offeredCard != card)
        _diskSheet->reject();
}

void FileOperationsController::setCardFound(bool found)
{
    if (!_parts.settingButton)
        return;
    _parts.settingButton->setEnabled(found);
    // A disabled button says what it waits for.
    _parts.settingButton->setToolTip(found ? _settingsToolTip
                                           : tr("Camera settings: insert the camera's memory card to change them"));
}

void FileOperationsController::offerCard(const QString &card)
{
    // A sheet needs its window on screen; the first appearance runs the check again.
    if (!_parts.window || !_parts.window->isVisible())
        return;
    // One sheet at a time, offering the card found last.
    if (_diskSheet)
        _diskSheet->reject();
    // Must come before the dialog is constructed, because its constructor fills the drop-down from
    // this list.
    DiskSelectionViewController::setUrls({QUrl::fromLocalFile(card)});
    auto *sheet = new DiskSelectionViewController(_parts.window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &DiskSelectionViewController::volumeSelected, this, &FileOperationsController::volumeSelected);
    _diskSheet = sheet;
    // Kept for volumeDidUnmount, which compares it with the card still found.
    _offeredCard = card;
    // open() returns at once; the user's answer arrives later through volumeSelected.
    sheet->open();
}

void FileOperationsController::onSave()
{
    // True only if this call stopped the playback, so a video the user had paused stays paused.
    // Playback resumes as soon as the copy has been started, not when it ends.
    const bool paused = _parts.pauseIfPlaying && _parts.pauseIfPlaying();
    const QString folder = _parts.copyPanel ? _parts.copyPanel(_parts.window) : QString();
    if (!folder.isEmpty())
        selectedFilesWithUrl(QUrl::fromLocalFile(folder));
    if (paused && _parts.resume)
        _parts.resume();
}

void FileOperationsController::selectedFilesWithUrl(const QUrl &folder)
{
    // Taken now, so that changes to the table do not reach a running copy.
    const QList<QUrl> files = FileCopyService::channelFiles(
        _parts.checkedRecordings ? _parts.checkedRecordings() : QList<QUrl>());
    // Paired with the decrement in copyDidFinish; the indicator depends on the two staying in
    // balance.
    ++_runningCopies;
    if (_parts.activateIndicator)
        _parts.activateIndicator(true);
    // Each copy has a watcher of its own, so copies that overlap report separately. It is released
    // with deleteLater because its own signal is still being delivered.
    auto *watcher = new QFutureWatcher<CopyResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        copyDidFinish(watcher->result());
    });
    // Set after the connection, so that a copy that ends very quickly is still reported.
    watcher->setFuture(FileCopyService::copyFilesInBackground(files, folder.toLocalFile()));
}

void FileOperationsController::copyDidFinish(const CopyResult &result)
{
    --_runningCopies;
    // Several copies may run at once; the indicator stays until the last one ends.
    if (_runningCopies == 0 && _parts.activateIndicator)
        _parts.activateIndicator(false);
    // The label takes only the room the row has left; a text cut short is whole in the tooltip.
    if (_parts.statusLabel)
        StatusLine::of(_parts.statusLabel)->show(copyResultText(result), {}, StatusLine::kNoticeMs);
    emit copyFinished(result);
}

QString FileOperationsController::copyResultText(const CopyResult &result)
{
    // Skipped and failed files share a number: 5 copied, 1 skipped and 2 failed read "5 files
    // copied, 3 skipped or failed".
    return tr("%1 files copied, %2 skipped or failed").arg(result.copied).arg(result.skipped + result.failed);
}

// Asks for a name, works out which files it stands for, asks once if some exist, then writes.
// Cancelling the panel or declining the replacement writes nothing and leaves the status line
// alone, but playback still resumes.
void FileOperationsController::onSnapShot()
{
    const bool paused = _parts.pauseIfPlaying && _parts.pauseIfPlaying();
    // The panel proposes NAME alone: the files written are NAME.front.jpg and NAME.rear.jpg.
    const QString proposed = _parts.proposedSnapshotName ? snapshotStem(_parts.proposedSnapshotName()) : QString();
    const QString chosen = _parts.snapshotPanel ? _parts.snapshotPanel(_parts.window, proposed) : QString();
    if (!chosen.isEmpty() && _parts.snapShotWithPath) {
        // Without a callback two channels are assumed, so the check for existing files covers
        // front and rear.
        const int channels = _parts.currentChannelCount ? _parts.currentChannelCount() : 2;
        QStringList existing;
        for (const QString &file : snapshotFiles(chosen, channels)) {
            if (QFileInfo::exists(file))
                existing << file;
        }
        // The panel only checked the name as typed, which is not a file that gets written.
        if (existing.isEmpty() || (_parts.confirmReplace && _parts.confirmReplace(_parts.window, existing))) {
            QStringList written = _parts.snapShotWithPath(snapshotLocation(chosen));
            // The side-by-side file takes a free name of its own, so it needs no question.
            if (channels > 1 && sideBySideSnapshots() && _parts.sideBySideSnapshotWithPath) {
                const QString both = _parts.sideBySideSnapshotWithPath(snapshotLocation(chosen));
                // A null string is the sign that no file was written; the other snapshots are
                // still reported.
                if (both.isNull())
                    qCWarning(lcSnapshot).noquote() << "no side-by-side snapshot written for" << chosen;
                else
                    written << both;
            }
            tellSnapshot(written, chosen);
        }
    }
    if (paused && _parts.resume)
        _parts.resume();
}

// Names the files that were written, so a partial success lists just those. An empty list is shown
// as a problem with the folder of the chosen name.
void FileOperationsController::tellSnapshot(const QStringList &written, const QString &chosen)
{
    if (!_parts.statusLabel)
        return;
    if (written.isEmpty()) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(chosen).absolutePath());
        StatusLine::of(_parts.statusLabel)
            ->show(tr("No snapshot saved: %1 cannot be written").arg(folder), folder, StatusLine::kProblemMs);
        return;
    }
    QStringList names;
    for (const QString &file : written)
        names << QFileInfo(file).fileName();
    const QString saved = names.join(QLatin1String(", "));
    StatusLine::of(_parts.statusLabel)->show(tr("Snapshot saved: %1").arg(saved), saved, StatusLine::kNoticeMs);
}

void FileOperationsController::onTrash()
{
}

void FileOperationsController::onSettings()
{
    // Tests the button's state as well, so a call that does not come from the button also needs a
    // card. A window without the button may open the settings at any time.
    if (_parts.window && (!_parts.settingButton || _parts.settingButton->isEnabled()))
        SettingViewController::openSheet(_parts.window, _service);
}

void FileOperationsController::onInformation()
{
    if (!_parts.window)
        return;
    auto *sheet = new InfoViewController(_parts.window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void FileOperationsController::onSite()
{
    const QUrl url = siteAddress();
    if (url.isValid())
        QDesktopServices::openUrl(url);
}

// An empty result means cancelled, and onSave then copies nothing. The panel opens an existing
// folder, so its accept button is relabelled to say what will happen.
QString FileOperationsController::runCopyPanel(QWidget *window)
{
    QFileDialog panel(window, tr("Choose a folder for the copies"), QDir::homePath());
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, tr("Save"));
    if (panel.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = panel.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

QString FileOperationsController::runSnapshotPanel(QWidget *window, const QString &proposedName)
{
    QFileDialog panel(window, tr("Save Snapshot"), QDir::homePath());
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    // The name typed is not a file that gets written; the files that are get their own question.
    panel.setOption(QFileDialog::DontConfirmOverwrite);
    // Qt's own dialog, which has room for the option below.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    // Owned by the panel, so it is destroyed with it when the function returns.
    auto *sideBySide = new QCheckBox(tr("Also save front and rear side by side"), &panel);
    sideBySide->setObjectName(QStringLiteral("sideBySideCheckBox"));
    sideBySide->setChecked(sideBySideSnapshots());
    // rowCount() is one past the last row, so the box gets a new row across the full width: with
    // rows 0 to 3 it goes into row 4.
    if (auto *grid = qobject_cast<QGridLayout *>(panel.layout()))
        grid->addWidget(sideBySide, grid->rowCount(), 0, 1, grid->columnCount());
    if (!proposedName.isEmpty())
        panel.selectFile(proposedName);
    if (panel.exec() != QDialog::Accepted)
        return {};
    // Stored on acceptance only, and before returning, because onSnapShot reads the setting back
    // for this same snapshot.
    setSideBySideSnapshots(sideBySide->isChecked());
    const QStringList chosen = panel.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

bool FileOperationsController::sideBySideSnapshots()
{
    return QSettings(kPreferencesName, kPreferencesName).value(kSideBySideKey, false).toBool();
}

void FileOperationsController::setSideBySideSnapshots(bool on)
{
    QSettings(kPreferencesName, kPreferencesName).setValue(kSideBySideKey, on);
}

// One question covers all the files, their names joined by commas. Cancel is the default, so
// pressing Enter by habit replaces nothing, and any ending other than a click on Replace counts as
// no.
bool FileOperationsController::askToReplace(QWidget *window, const QStringList &existing)
{
    QStringList names;
    for (const QString &file : existing)
        names << QFileInfo(file).fileName();
    QMessageBox box(QMessageBox::Warning, tr("Save Snapshot"),
                    tr("%1 already exists. Do you want to replace it?").arg(names.join(QLatin1String(", "))),
                    QMessageBox::NoButton, window);
    QPushButton *replace = box.addButton(tr("Replace"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == replace;
}
