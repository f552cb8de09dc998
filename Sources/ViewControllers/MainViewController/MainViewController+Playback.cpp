#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "GSensorView.h"
#include "RecordingsTableModel.h"
#include "SpeedLaneView.h"
#include "StatusLine.h"
#include "TripTableModel.h"
#include "VideoOpenGLView.h"

#include <QFileInfo>

QList<VideoDisplay *> MainViewController::videoViews() const
{
    return {_mainVideoView, _subVideoView};
}

GSensorDisplay *MainViewController::gSensorView() const
{
    return ui->_gSensorView;
}

SpeedLaneDisplay *MainViewController::speedLaneView() const
{
    return ui->speedLaneView;
}

void MainViewController::onPlay(QAbstractButton *sender)
{
    switch (viewerStatus()) {
    case ViewerStatus::load: {
        const int row = selectedMedia();
        if (row >= 0 && row < _mediaList.mediaList().size()) {
            activateIndicatorWithIsOn(true);
            if (offerRepair(_mediaList.mediaList().at(row)))
                break;
            openMedia(_mediaList.mediaList().at(row));
        } else if (sender) {
            sender->setChecked(false);
        }
        break;
    }
    case ViewerStatus::playing:
        playbackService().playAndPause();
        break;
    case ViewerStatus::unloaded:
        if (sender)
            sender->setChecked(false);
        break;
    }
}

void MainViewController::changeMedia(const Media &media)
{
    PlaybackService &service = playbackService();
    // The recording asked for last, not the one the service has open: an open asked for a moment
    // ago may still be on its way.
    if (viewerStatus() == ViewerStatus::playing && !_requestedUrl.isEmpty() && _requestedUrl == media.url()) {
        // Chosen again, the recording that plays starts over, as in a player's list; a paused one
        // plays. The button says so: it only follows clicks of its own.
        service.setPosition(service.startOfRecording(media.url()).value_or(0));
        service.play();
        ui->playButton->setChecked(true);
        return;
    }
    if (viewerStatus() == ViewerStatus::unloaded) {
        ui->playButton->setChecked(false);
        return;
    }
    // Another recording of the trip that plays: playback goes there without opening anything.
    if (!_playingTrip.isEmpty() && viewerStatus() == ViewerStatus::playing) {
        if (const std::optional<double> start = service.startOfRecording(media.url())) {
            _requestedUrl = media.url();
            showPlayingName();
            service.setPosition(*start);
            return;
        }
    }
    activateIndicatorWithIsOn(true);
    if (offerRepair(media))
        return;
    openMedia(media);
}

void MainViewController::openMedia(const Media &media)
{
    // The service's owner thread stops what plays and opens this one; the window only hears
    // back, so it answers however long that takes and however fast the requests come.
    const uint64_t request = ++_openRequests;
    _requestedUrl = media.url();
    clearMap();
    clearSeekBarMarkers();
    clearExportMarks();
    PlaybackService &service = playbackService();
    const QVector<Media> &list = _mediaList.mediaList();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Media &m) { return m.url() == media.url(); });
    _playingTrip = found != list.end() ? tripChainOf(int(found - list.begin())) : QList<int>();
    _followedPart = -1;
    if (_playingTrip.isEmpty()) {
        service.openFileWithUrl(media.url());
    } else {
        // The whole drive opens, from the recording asked for.
        QList<QUrl> urls;
        for (const int index : qAsConst(_playingTrip))
            urls.append(list.at(index).url());
        service.openTripWithUrls(urls, _playingTrip.indexOf(int(found - list.begin())));
    }
    service.playAndPause();
    service.afterRequests([this, media, request] { queueOnMain([this, media, request] { playMedia(media, request); }); });
}

void MainViewController::playMedia(const Media &media, uint64_t request)
{
    // A later open is on its way; it reports for itself.
    if (request != _openRequests)
        return;
    activateIndicatorWithIsOn(false);
    PlaybackService &service = playbackService();
    if (!service.isCurentFileWithUrl(media.url())) {
        // Nothing of the recording before stays on show: not its name, time nor length.
        ui->filenameTextField->clear();
        resetTimeDisplay();
        const QString name = media.url().fileName();
        // What and why come first: the name is what gives way when the line is short.
        showStatus(tr("Cannot play: %1 — %2").arg(whyUnplayable(media), name), name, StatusLine::kProblemMs);
        return;
    }
    // The recording's telemetry is read as it starts; a trip's markers count from its start.
    updateMapRoute();
    showSeekBarMarkers();
    startExportMarks();
    showPlayingName();
    goToPendingMoment(media.url());
}

void MainViewController::showPlayingName()
{
    // The name under the large picture names the file it shows: the rear's once the pictures
    // are swapped, when the recording has one.
    QString name = _requestedUrl.fileName();
    if (_isSwitched && !_requestedUrl.isEmpty()) {
        for (const Media &media : _mediaList.mediaList()) {
            if (media.url() == _requestedUrl) {
                if (!media.rearPath().isEmpty())
                    name = QFileInfo(media.rearPath()).fileName();
                break;
            }
        }
    }
    ui->filenameTextField->setText(name);
}

void MainViewController::changeAndPlayWithSender(QObject *)
{
    // A trip's row opens or closes; it has no recording of its own to play.
    if (_tripModel) {
        const QModelIndex current = ui->tableView->currentIndex();
        if (current.isValid() && _tripModel->toggleTripRow(current.row()))
            return;
    }
    const int row = selectedMedia();
    if (row >= 0 && row < _mediaList.mediaList().size())
        changeMedia(_mediaList.mediaList().at(row));
}

void MainViewController::onPrevious()
{
    const int row = selectedMedia() - 1;
    if (row < 0 || row >= _mediaList.mediaList().size())
        return;
    selectMedia(row);
    changeMedia(_mediaList.mediaList().at(row));
}

void MainViewController::onNext()
{
    playNext();
}

void MainViewController::playNext()
{
    const int row = selectedMedia() + 1;
    if (row < _tableModel->rowCount() && row < _mediaList.mediaList().size()) {
        selectMedia(row);
        changeMedia(_mediaList.mediaList().at(row));
    } else {
        stopPlayback(false);
    }
}

void MainViewController::endOfFile()
{
    // On the play thread: the report is tied to the recording open now, before anything moves on.
    RecFileUnitPtr ended = _playbackService ? _playbackService->currentFileUnit() : nullptr;
    queueOnMain([this, ended] { playNextAfterEnd(ended); });
}

void MainViewController::playNextAfterEnd(const RecFileUnitPtr &ended)
{
    // The manager repeats its end report until it is stopped. Only the first report of the
    // recording still open moves on; the rest would skip the recordings after it.
    if (!ended || ended != playbackService().currentFileUnit() || ended == _endedUnit.lock())
        return;
    // Another recording was asked for since (a key pressed as this one ended): that one plays,
    // and the end of this one moves nothing on.
    if (!playbackService().isCurentFileWithUrl(_requestedUrl))
        return;
    _endedUnit = ended;
    // Nobody is there to answer a question about repairing: the advance passes over what cannot
    // play as it is, says so, and the list follows what plays.
    const QVector<Media> &list = _mediaList.mediaList();
    int next = selectedMedia() + 1;
    while (next < _tableModel->rowCount() && next < list.size() && list.at(next).isDamaged()) {
        const QString name = list.at(next).url().fileName();
        showStatus(tr("Skipped: %1 — %2").arg(whyUnplayable(list.at(next)), name), name, StatusLine::kProblemMs);
        ++next;
    }
    if (next < _tableModel->rowCount() && next < list.size()) {
        selectMedia(next);
        changeMedia(list.at(next));
    } else {
        stopPlayback(false);
    }
}

void MainViewController::onStop()
{
    stopPlayback(false);
}

void MainViewController::stopPlayback(bool isForce)
{
    ++_openRequests;
    _requestedUrl.clear();
    _playingTrip.clear();
    PlaybackService &service = playbackService();
    service.stopWithIsForce(isForce);
    resetDisplay();
    clearSeekBarMarkers();
    clearExportMarks();
    // Again once stopped: the timers may have shown the position while the stop waited.
    service.afterRequests([this] { queueOnMain([this] { resetDisplay(); }); });
}

void MainViewController::onBackward()
{
    playbackService().backward();
}

void MainViewController::onForward()
{
    playbackService().foreward();
}

void MainViewController::onMainSlider(QAbstractSlider *sender)
{
    // Where the knob is: while the hand moves it, the bar reports the move before it takes the
    // new value, so the value would still be the one of the move before.
    playbackService().setPosition(double(sender->sliderPosition()) / kSeekSliderSteps);
}

void MainViewController::onStepFrame(int frames)
{
    if (viewerStatus() != ViewerStatus::playing)
        return;
    // The service pauses a playing recording first; the button shows the pause as after a click.
    ui->playButton->setChecked(false);
    playbackService().stepFrames(frames);
}

void MainViewController::onVolumeSlider(QAbstractSlider *sender)
{
    AudioPlayer *player = playbackService().getAudioPlayer();
    player->setVolumeGain(float(sender->value()) / ui->volumeSlider->maximum());
    // The button shows whether sound is on; a slider at 0 is as good as muted.
    ui->volumeButton->setChecked(!player->mute());
}

void MainViewController::onMute(QAbstractButton *sender)
{
    AudioPlayer *player = playbackService().getAudioPlayer();
    player->setMute(!sender->isChecked());
    const QSignalBlocker quiet(ui->volumeSlider);
    ui->volumeSlider->setValue(qRound(player->volumeGain() * ui->volumeSlider->maximum()));
}

double MainViewController::speedFactor(int position)
{
    switch (position) {
    case 1:
        return 0.5;
    case 2:
        return 0.75;
    case 4:
        return 1.5;
    case 5:
        return 2.0;
    default:
        return 1.0;
    }
}

void MainViewController::applySpeed(QAbstractSlider *slider)
{
    playbackService().setPlaybackSpeed(speedFactor(slider->value()));
}

void MainViewController::onSpeedSlider(QAbstractSlider *sender)
{
    applySpeed(sender);
}

void MainViewController::onVelocity()
{
    const QSignalBlocker quiet(ui->speedSlider);
    ui->speedSlider->setValue(3);
    applySpeed(ui->speedSlider);
}

void MainViewController::onBrightnessSlider(QAbstractSlider *sender)
{
    playbackService().SetBright(int32_t(sender->value() - 50));
}

void MainViewController::onBrighteness()
{
    const QSignalBlocker quiet(ui->brightnessSlider);
    ui->brightnessSlider->setValue(50);
    playbackService().SetBright(int32_t(ui->brightnessSlider->value() - 50));
}

void MainViewController::onContrastSlider(QAbstractSlider *sender)
{
    playbackService().SetContrast(int32_t(sender->value() - 50));
}

void MainViewController::onContrast()
{
    const QSignalBlocker quiet(ui->contrastSlider);
    ui->contrastSlider->setValue(50);
    playbackService().SetContrast(int32_t(ui->contrastSlider->value() - 50));
}

void MainViewController::onFlipHorizontalMain()
{
    currentMainVideoView()->setFlip(1);
}

void MainViewController::onFlipVerticalMain()
{
    currentMainVideoView()->setFlip(2);
}

void MainViewController::onFlipHorizontalSub()
{
    currentSubVideoView()->setFlip(1);
}

void MainViewController::onFlipVerticalSub()
{
    currentSubVideoView()->setFlip(2);
}

QString MainViewController::whyUnplayable(const Media &media)
{
    const QFileInfo file(media.url().toLocalFile());
    if (!media.url().isLocalFile() || !file.exists())
        return tr("the file is not there any more");
    if (!file.isReadable())
        return tr("the file cannot be read (no permission)");
    switch (media.frontDamage().kind) {
    case MP4Damage::Kind::empty:
        return tr("the file is empty");
    case MP4Damage::Kind::notRecording:
        return tr("the file is not a recording");
    case MP4Damage::Kind::noIndex:
    case MP4Damage::Kind::partialIndex:
    case MP4Damage::Kind::cutFragment:
        return tr("the recording is damaged; it can be repaired");
    case MP4Damage::Kind::none:
        break;
    }
    if (media.rearDamage().damaged())
        return tr("its rear file is damaged");
    return tr("its pictures and sound cannot be decoded");
}
