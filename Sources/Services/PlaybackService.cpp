#include "PlaybackService.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTimerIntervalMs = 1;
// Not playing, pictures come every 50 ms at most (a paused head lent again) and the position
// moves only with a seek: the timers need not wake the main thread a thousand times a second.
constexpr int kIdleTimerIntervalMs = 20;
constexpr double kStepSeconds = 2.0;
constexpr int32_t kPictureHandedOver = 1;

}  // namespace

PlaybackService::PlaybackService(PlaybackServiceDelegate *delegate)
    : _delegate(delegate)
{
    _playbackManager.setDelegate(this);

    workingTimer.setTimerType(Qt::PreciseTimer);
    workingTimer.setInterval(kTimerIntervalMs);
    QObject::connect(&workingTimer, &QTimer::timeout, [this] { timerFiredWithTimer(); });
    workingTimer.start();

    playTimer.setTimerType(Qt::PreciseTimer);
    playTimer.setInterval(kTimerIntervalMs);
    QObject::connect(&playTimer, &QTimer::timeout, [this] { timerPlayWithTimer(); });
    playTimer.start();
}

PlaybackService::~PlaybackService()
{
    workingTimer.stop();
    playTimer.stop();
    // No request may run while the recording is closed below.
    _control.shutDown();
    // The play thread calls back into this object until it has been joined.
    _playbackManager.closeFile();
    _playbackManager.setDelegate(nullptr);
}

RecFileUnitPtr PlaybackService::currentFileUnit() const
{
    return _playbackManager.partUnit(0);
}

void PlaybackService::openFileWithUrl(const QUrl &url)
{
    _control.postReplacing([this, url] { openNow({url}, 0); });
}

void PlaybackService::openTripWithUrls(const QList<QUrl> &urls, int first)
{
    _control.postReplacing([this, urls, first] { openNow(urls, first); });
}

void PlaybackService::openNow(const QList<QUrl> &urls, int first)
{
    // From here on the recording before is gone; one that fails to open leaves none.
    if (currentFileUnit() || playStatus() != PlayStatus::stop)
        stopNow(true);
    _playbackManager.clearParts();
    std::vector<RecFileUnitPtr> units;
    for (const QUrl &url : urls) {
        RecFileUnitPtr unit = _recFileManager.ParserFileName(url.toString(QUrl::FullyEncoded));
        if (!unit)
            return;
        units.push_back(unit);
    }
    if (units.empty() || first < 0 || first >= int(units.size()))
        return;
    // Whatever a previous recording left behind is never handed to the views enabled below.
    dropHandedOverPictures();
    for (VideoDisplay *view : _delegate->videoViews())
        view->enableDisplay();
    _playbackManager.openTrip(units, first);
    if (_playbackManager.decoderCount() == 0) {
        // Neither channel opens: nothing is left claiming to be open, and the views show the
        // logo rather than the last picture of the recording before.
        for (VideoDisplay *view : _delegate->videoViews())
            view->disableDisplay();
        _playbackManager.closeFile();
        _playbackManager.clearParts();
        _delegate->setViewerStatus(ViewerStatus::load);
        return;
    }
    _delegate->progressWithMin(0, _playbackManager.playLength());
    _delegate->progressWithCurrent(_playbackManager.getPosition());
}

QVector<ClockSpan> PlaybackService::clockSpans() const
{
    QVector<ClockSpan> spans;
    for (const PlaybackManager::PartSpan &span : _playbackManager.partSpans())
        spans.append({span.unit->recTime(), span.start, span.length});
    return spans;
}

std::optional<double> PlaybackService::startOfRecording(const QUrl &url) const
{
    const std::vector<RecFileUnitPtr> units = _playbackManager.partUnits();
    const std::vector<double> starts = _playbackManager.partStarts();
    for (size_t i = 0; i < units.size() && i < starts.size(); ++i) {
        if (unitHasUrl(*units[i], url))
            return starts[i];
    }
    return std::nullopt;
}

RecFileUnitPtr PlaybackService::playingFileUnit() const
{
    if (RecFileUnitPtr playing = _playbackManager.partUnit(_playbackManager.currentPart()))
        return playing;
    return currentFileUnit();
}

bool PlaybackService::isCurentFileWithUrl(const QUrl &url) const
{
    const std::vector<RecFileUnitPtr> units = _playbackManager.partUnits();
    if (units.empty() || url.isEmpty())
        return units.empty() && url.isEmpty();
    return std::any_of(units.begin(), units.end(), [&](const RecFileUnitPtr &unit) { return unitHasUrl(*unit, url); });
}

bool PlaybackService::unitHasUrl(const RecFileUnit &unit, const QUrl &url)
{
    // The unit keeps the location decoded, as the catalogue read it from this same text.
    return !url.isEmpty() && unit.filePath() == QUrl::fromPercentEncoding(url.toString(QUrl::FullyEncoded).toUtf8());
}

void PlaybackService::playAndPause()
{
    _control.post([this] { playAndPauseNow(); });
}

void PlaybackService::playAndPauseNow()
{
    switch (playStatus()) {
    case PlayStatus::play:
        _delegate->setViewerStatus(ViewerStatus::playing);
        _playbackManager.pauseFile();
        return;
    case PlayStatus::pause:
        _delegate->setViewerStatus(ViewerStatus::playing);
        _playbackManager.resumeFile();
        return;
    case PlayStatus::stop:
        break;
    }
    const RecFileUnitPtr unit = currentFileUnit();
    // With nothing open the window must not claim to play.
    if (!unit)
        return;
    // A trip's samples follow one another as its recordings do. Read without the lock, which the
    // main thread's timers take every millisecond, and put in place under it at once.
    RecFileManager parsed;
    std::vector<PartTelemetry> parts;
    QVector<SpanSamples> gsensorSpans;
    QVector<SpanSamples> fixSpans;
    const std::vector<PlaybackManager::PartSpan> spans = _playbackManager.partSpans();
    const double length = _playbackManager.playLength();
    for (const PlaybackManager::PartSpan &span : spans) {
        RecFileManager own;
        own.parseUserData(span.unit->filePath(), span.unit->recTime());
        parsed.parseUserData(span.unit->filePath(), span.unit->recTime());
        PartTelemetry part;
        part.start = span.start;
        part.length = span.length;
        part.recTime = span.unit->recTime();
        part.gsensor = own.getUserData_GSensor().value_or(QList<UserDataPtr>());
        part.fixes = own.getUserData_GPSA().value_or(QList<UserDataPtr>());
        part.track = own.getUserData_GPS().value_or(QMap<QDateTime, UserDataPtr>());
        gsensorSpans.append({part.start, part.length, part.gsensor});
        fixSpans.append({part.start, part.length, part.fixes});
        parts.push_back(std::move(part));
    }
    // The graph and the lane draw each recording's samples over its own stretch of the clock,
    // where the bar, the read-outs and the seek bar put that recording's moments.
    const TelemetryTrack samples = trackOnClock(gsensorSpans, length);
    const TelemetryTrack fixes = trackOnClock(fixSpans, length);
    {
        std::lock_guard<std::mutex> lock(_telemetryLock);
        _recFileManager = std::move(parsed);
        _partTelemetry = std::move(parts);
    }
    if (GSensorDisplay *graph = _delegate->gSensorView())
        graph->initWithGSensor(samples);
    _shownLaneProgress = -1;
    if (SpeedLaneDisplay *lane = _delegate->speedLaneView())
        lane->initWithSpeeds(fixes);
    if (_playbackManager.playFile() < 0) {
        stopNow(true);
        return;
    }
    _delegate->setViewerStatus(ViewerStatus::playing);
    // A trip may start at a recording of its own without a rear.
    if (const RecFileUnitPtr playing = playingFileUnit(); playing && playing->channelCount() == 1)
        turnRearOffFor(_playbackManager.currentPart());
}

void PlaybackService::play()
{
    _control.post([this] {
        if (playStatus() != PlayStatus::pause)
            return;
        _delegate->setViewerStatus(ViewerStatus::playing);
        _playbackManager.resumeFile();
    });
}

std::optional<QList<UserDataPtr>> PlaybackService::gpsSamples() const
{
    std::lock_guard<std::mutex> lock(_telemetryLock);
    return _recFileManager.getUserData_GPSA();
}

QList<TelemetryMarker> PlaybackService::telemetryMarkers() const
{
    const RecFileUnitPtr unit = currentFileUnit();
    if (!unit)
        return {};
    std::lock_guard<std::mutex> lock(_telemetryLock);
    // Each recording's markers, at their time on the trip clock.
    QList<TelemetryMarker> markers;
    for (const PartTelemetry &part : _partTelemetry) {
        QList<TelemetryMarker> own = joltMarkers(part.gsensor, part.length);
        own += hardBrakingMarkers(part.track, part.recTime);
        for (TelemetryMarker &marker : own) {
            marker.seconds += part.start;
            markers.append(marker);
        }
    }
    std::stable_sort(markers.begin(), markers.end(),
                     [](const TelemetryMarker &a, const TelemetryMarker &b) { return a.seconds < b.seconds; });
    return markers;
}

void PlaybackService::pause()
{
    _control.post([this] { _playbackManager.pauseFile(); });
}

void PlaybackService::stopWithIsForce(bool isForce)
{
    _control.postReplacing([this, isForce] { stopNow(isForce); });
}

void PlaybackService::stopNow(bool isForce)
{
    const PlayStatus status = playStatus();
    if (status != PlayStatus::play && status != PlayStatus::pause && !isForce)
        return;
    {
        // The routing timer turns the rear view on again only for a part after the one it went
        // off for; from here on it must not, as the views stay off until the next open.
        std::lock_guard<std::mutex> lock(_handoffLock);
        _rearOffForPart = -1;
    }
    // The views let go of their pictures before the queues that own them are freed.
    for (VideoDisplay *view : _delegate->videoViews())
        view->disableDisplay();
    _playbackManager.stopFile();
    dropHandedOverPictures();
    _playbackManager.closeFile();
    {
        std::lock_guard<std::mutex> lock(_telemetryLock);
        _recFileManager.clearUserData();
        _partTelemetry.clear();
    }
    if (GSensorDisplay *graph = _delegate->gSensorView())
        graph->clearWithGSensor();
    if (SpeedLaneDisplay *lane = _delegate->speedLaneView())
        lane->clearSpeedLane();
    _delegate->gsenserWithX(QStringLiteral("0.0"), QStringLiteral("0.0"), QStringLiteral("0.0"), 0);
    _delegate->setViewerStatus(ViewerStatus::load);
}

void PlaybackService::dropHandedOverPictures()
{
    std::lock_guard<std::mutex> lock(_handoffLock);
    arrayVideoInfo.clear();
    workingFlags &= ~kPictureHandedOver;
}

void PlaybackService::backward()
{
    _control.post([this] {
        _playbackManager.setPosition(std::max(0.0, _playbackManager.getPosition() - kStepSeconds));
    });
}

void PlaybackService::foreward()
{
    _control.post([this] {
        _playbackManager.setPosition(
            std::min(_playbackManager.playLength(), _playbackManager.getPosition() + kStepSeconds));
    });
}

void PlaybackService::setPosition(double seconds)
{
    _control.post([this, seconds] { _playbackManager.setPosition(seconds); });
}

void PlaybackService::stepFrames(int frames)
{
    _control.post([this, frames] {
        _playbackManager.pauseFile();
        _playbackManager.stepFrames(frames);
    });
}

void PlaybackService::setPlaybackSpeed(double speed)
{
    _control.postSetting([this, speed] { _playbackManager.setPlaybackSpeed(speed); });
}

void PlaybackService::SetBright(int32_t value)
{
    _control.postSetting([this, value] { _playbackManager.SetBright(value); });
}

void PlaybackService::SetContrast(int32_t value)
{
    _control.postSetting([this, value] { _playbackManager.SetContrast(value); });
}

void PlaybackService::afterRequests(std::function<void()> step)
{
    _control.post(std::move(step));
}

void PlaybackService::notifyPlaybackEnds(PlaybackManager *)
{
    _delegate->endOfFile();
}

void PlaybackService::displayVideo(_DEC_INFO *info)
{
    std::lock_guard<std::mutex> lock(_handoffLock);
    arrayVideoInfo.push_back(info);
    workingFlags |= kPictureHandedOver;
}

int32_t PlaybackService::playSound(_DEC_INFO *info)
{
    return _audioPlayer.playSound(info);
}

void PlaybackService::playControl(bool)
{
    _audioPlayer.playSoundStop();
}

void PlaybackService::timerFiredWithTimer()
{
    if ((workingFlags & kPictureHandedOver) == 0)
        return;
    {
        // Routed under the lock, so a stop on another thread waits until these are handed on.
        std::lock_guard<std::mutex> lock(_handoffLock);
        workingFlags &= ~kPictureHandedOver;
        const QList<VideoDisplay *> views = _delegate->videoViews();
        for (_DEC_INFO *info : arrayVideoInfo) {
            // The first rear picture after a trip's recording without a rear turns the rear view
            // on before it is drawn, not some time after.
            if (info->nChannel == 1 && _rearOffForPart >= 0 && info->nPart > _rearOffForPart
                && views.size() > 1) {
                _rearOffForPart = -1;
                views.last()->enableDisplay();
            }
            if (info->nChannel >= 0 && info->nChannel < views.size())
                views[info->nChannel]->drawVideo(info);
            else
                info->giveBack();
        }
        arrayVideoInfo.clear();
    }

    double progress = 0;
    UserDataPtr sample;
    {
        std::lock_guard<std::mutex> lock(_telemetryLock);
        sample = sampleAtPosition(&PartTelemetry::gsensor, progress);
    }
    if (!sample || (sample == _shownGSensor && progress == _shownGSensorProgress))
        return;
    _shownGSensor = sample;
    _shownGSensorProgress = progress;
    const QString x = sample->getGsenX();
    const QString y = sample->getGsenY();
    const QString z = sample->getGsenZ();
    if (x.isNull() || y.isNull() || z.isNull())
        return;
    _delegate->gsenserWithX(x, y, z, progress);
    if (GSensorDisplay *graph = _delegate->gSensorView())
        graph->drawGSensor(progress);
}

void PlaybackService::timerPlayWithTimer()
{
    const PlayStatus status = playStatus();
    const int interval = status == PlayStatus::play ? kTimerIntervalMs : kIdleTimerIntervalMs;
    if (playTimer.interval() != interval) {
        playTimer.setInterval(interval);
        workingTimer.setInterval(interval);
    }
    // Paused too: a seek made while paused moves the knob and the time.
    if (status == PlayStatus::stop) {
        // The next recording starts with nothing shown of this one's position.
        _previousGPS.reset();
        _noFixShown = false;
        return;
    }
    _delegate->progressWithMin(0, _playbackManager.playLength());
    _delegate->progressWithCurrent(_playbackManager.getPosition());
    moveSpeedLaneBar();
    showRearOfPlayingRecording();

    double progress = 0;
    UserDataPtr fix;
    {
        std::lock_guard<std::mutex> lock(_telemetryLock);
        fix = sampleAtPosition(&PartTelemetry::fixes, progress);
    }
    if (!fix || fix->gpsValid() != QLatin1String("A") || !fix->gpsDateTime.isValid()) {
        // A moment without a fix of the recording that plays has no position and no speed: the
        // last fix seen, maybe of another recording, is not shown for it.
        if (_previousGPS || !_noFixShown) {
            _previousGPS.reset();
            _noFixShown = true;
            _delegate->gpsWithoutFix();
        }
        return;
    }
    if (fix->compareWithGpsData(_previousGPS.get()) == 0)
        return;
    _noFixShown = false;
    _delegate->gpsWithTimestamp(fix->gpsDateTime, fix->gpsSpeed, GpsCoordinate{fix->getGpsLat(), fix->getGpsLon()},
                                fix->getLatitude(), fix->getLongitude());
    _previousGPS = fix;
}

void PlaybackService::showRearOfPlayingRecording()
{
    const RecFileUnitPtr opened = currentFileUnit();
    const RecFileUnitPtr playing = playingFileUnit();
    if (!playing || playing == _rearShownFor)
        return;
    const bool sameOpen = opened == _rearShownIn;
    const bool hadRear = _rearShownFor && _rearShownFor->channelCount() > 1;
    _rearShownFor = playing;
    _rearShownIn = opened;
    // Opening sets the views up itself; after that, a trip's recording without a rear shows the
    // rear's logo rather than the last rear picture.
    const bool hasRear = playing->channelCount() > 1;
    const QList<VideoDisplay *> views = _delegate->videoViews();
    if (!sameOpen || views.size() < 2 || hadRear == hasRear)
        return;
    if (hasRear) {
        {
            std::lock_guard<std::mutex> lock(_handoffLock);
            _rearOffForPart = -1;
        }
        views.last()->enableDisplay();
    } else {
        turnRearOffFor(_playbackManager.currentPart());
    }
}

void PlaybackService::turnRearOffFor(int part)
{
    const QList<VideoDisplay *> views = _delegate->videoViews();
    if (views.size() < 2)
        return;
    {
        std::lock_guard<std::mutex> lock(_handoffLock);
        _rearOffForPart = part;
    }
    views.last()->disableDisplay();
}

void PlaybackService::moveSpeedLaneBar()
{
    SpeedLaneDisplay *lane = _delegate->speedLaneView();
    const double length = _playbackManager.playLength();
    if (!lane || !(length > 0))
        return;
    const double progress = std::clamp(_playbackManager.getPosition() / length, 0.0, 1.0);
    // Paused, the position stands still and the lane is left as it is.
    if (progress == _shownLaneProgress)
        return;
    _shownLaneProgress = progress;
    lane->drawSpeedLane(progress);
}

int PlaybackService::sampleIndex(int count, double position, double length)
{
    if (count <= 0 || !(length > 0))
        return -1;
    const double index = std::floor(count * position / length);
    return index >= 0 && index < count ? int(index) : -1;
}

UserDataPtr PlaybackService::sampleAtPosition(QList<UserDataPtr> PartTelemetry::*list, double &progress) const
{
    const double length = _playbackManager.playLength();
    const double position = _playbackManager.getPosition();
    if (!(length > 0))
        return nullptr;
    UserDataPtr sample = partSampleAt(list, position);
    if (sample)
        progress = position / length;
    return sample;
}

UserDataPtr PlaybackService::partSampleAt(QList<UserDataPtr> PartTelemetry::*list, double position) const
{
    // The recording the position falls in; its samples cover its own length evenly.
    const auto after = std::upper_bound(_partTelemetry.begin(), _partTelemetry.end(), position,
                                        [](double time, const PartTelemetry &part) { return time < part.start; });
    if (after == _partTelemetry.begin())
        return nullptr;
    const PartTelemetry &part = *(after - 1);
    const QList<UserDataPtr> &samples = part.*list;
    const int index = sampleIndex(samples.size(), position - part.start, part.length);
    return index < 0 ? nullptr : samples.at(index);
}
