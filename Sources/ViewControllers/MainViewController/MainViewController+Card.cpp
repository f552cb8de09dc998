/*
 * Connects the window to the controller that does its file and volume work. setUpFileOperations
 * hands over controls and callbacks, and the slots at the end pass user actions and volume changes
 * on. They use _fileOperations without a null test, so the setup must come before any of them can
 * fire.
 */
#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "FileOperationsController.h"

#include <QLabel>

void MainViewController::setUpFileOperations()
{
    // The copy result needs a place; it sits in the list bar, after the activity indicator.
    _statusLabel = new QLabel(this);
    _statusLabel->setObjectName(QStringLiteral("statusLabel"));
    // The label's place is found from the indicator, not fixed: an indicator at index 3 puts the
    // label at 4.
    const int indicator = ui->listBar->indexOf(ui->activityIndicator);
    ui->listBar->insertWidget(indicator + 1, _statusLabel);

    FileOperationsController::Window parts;
    parts.window = this;
    parts.settingButton = ui->settingButton;
    parts.siteButton = ui->siteButton;
    parts.statusLabel = _statusLabel;
    // The callbacks ask the window at the moment they are called, so the controller sees the
    // current list and playback state.
    parts.checkedRecordings = [this] { return checkedRecordingUrls(); };
    parts.pauseIfPlaying = [this] { return pauseIfPlaying(); };
    parts.resume = [this] { playbackService().playAndPause(); };
    parts.activateIndicator = [this](bool on) { activateIndicatorWithIsOn(on); };
    parts.proposedSnapshotName = [this] { return playbackService().snapShotFileName(); };
    parts.currentChannelCount = [this] {
        const RecFileUnitPtr unit = playbackService().currentFileUnit();
        return unit ? int(unit->channelCount()) : 0;
    };
    parts.snapShotWithPath = [this](const QUrl &location) { playbackService().snapShotWithPath(location); };
    // As a child of the window, the controller is deleted with it, which matters because the
    // callbacks capture the window.
    _fileOperations = new FileOperationsController(parts, this);
    connect(_fileOperations, &FileOperationsController::volumeSelected, this,
            [this](const QString &url) { _mediaList.add(url); });
}

QList<QUrl> MainViewController::checkedRecordingUrls() const
{
    const auto &media = _mediaList.mediaList();
    QList<QUrl> urls;
    for (int row : checkedRows()) {
        // Rows outside the list are skipped: with three recordings, a checked row 3 adds nothing.
        if (row >= 0 && row < media.size())
            urls << media.at(row).url();
    }
    return urls;
}

// True means that this call paused playback, so a caller can tell whether there is anything to
// resume. In any status other than play, nothing is touched.
bool MainViewController::pauseIfPlaying()
{
    if (playbackService().playStatus() != PlayStatus::play)
        return false;
    playbackService().getplaybackManager()->pauseFile();
    return true;
}

void MainViewController::onSave()
{
    _fileOperations->onSave();
}

void MainViewController::onSnapShot()
{
    _fileOperations->onSnapShot();
}

void MainViewController::onTrash()
{
    _fileOperations->onTrash();
}

void MainViewController::onSettings()
{
    _fileOperations->onSettings();
}

void MainViewController::onInformation()
{
    _fileOperations->onInformation();
}

void MainViewController::onSite()
{
    _fileOperations->onSite();
}

void MainViewController::checkCameraCard()
{
    _fileOperations->checkCameraCard();
}

void MainViewController::volumeDidMount()
{
    _fileOperations->volumeDidMount();
}

void MainViewController::volumeDidUnmount()
{
    _fileOperations->volumeDidUnmount();
}
