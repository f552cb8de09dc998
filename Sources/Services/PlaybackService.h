#pragma once

#include "AudioPlayer.h"
#include "PlayStatus.h"
#include "PlaybackControl.h"
#include "PlaybackManager.h"
#include "PlaybackManagerDelegate.h"
#include "PlaybackServiceDelegate.h"
#include "RecFileManager.h"
#include "SpeedUnit.h"
#include "TelemetryMarkers.h"
#include "TelemetryTrack.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

// The window's one way into playback: opens, plays, pauses, stops and seeks a recording, moves
// the play thread's pictures to the video views on the main thread, reports the range, the
// position and the telemetry sample of the position, and writes snapshots.
// Made and used on the main thread. The requests that change what plays return at once: one
// owner thread carries them out in order (PlaybackControl), and reports back through the
// delegate, whose calls may therefore come from that thread.
class PlaybackService : public PlaybackManagerDelegate {
public:
    // The delegate is not owned and must outlive the service.
    explicit PlaybackService(PlaybackServiceDelegate *delegate);
    ~PlaybackService() override;
    PlaybackService(const PlaybackService &) = delete;
    PlaybackService &operator=(const PlaybackService &) = delete;

    PlaybackServiceDelegate *delegate() const { return _delegate; }
    SpeedUnit speedUnit() const { return _speedUnit; }
    void setSpeedUnit(SpeedUnit unit) { _speedUnit = unit; }

    PlaybackManager *getplaybackManager() { return &_playbackManager; }
    RecFileManager *getRecFileManager() { return &_recFileManager; }
    // The window sets the volume and mute here.
    AudioPlayer *getAudioPlayer() { return &_audioPlayer; }
    RecFileUnitPtr currentFileUnit() const;
    UserDataPtr previousGPS() const { return _previousGPS; }
    PlayStatus playStatus() const { return playStatusFrom(_playbackManager.playStatus()); }
    // The current recording's GPS fixes, copied under the lock a stop on another thread empties
    // them under.
    std::optional<QList<UserDataPtr>> gpsSamples() const;
    // The jolts and hard braking of the current recording, read from its telemetry once it plays.
    QList<TelemetryMarker> telemetryMarkers() const;

    // Requests, carried out in order by the owner thread. Opening stops and closes the
    // recording open before; a recording that cannot be opened leaves none open and the status
    // at load. Requests still waiting for the recording an open or a stop replaces are dropped.
    void openFileWithUrl(const QUrl &url);
    // Opens the recordings of a trip's chain to play as one, from the start of urls[first].
    // The first recording opened stands for the trip (currentFileUnit), and the window's
    // position, range and telemetry span all of them. What is open is the manager's list of
    // parts (partUnits): a recording left out of the trip (gone, or no length) is not part of it.
    void openTripWithUrls(const QList<QUrl> &urls, int first);
    // Each recording open, in play order: its wall-clock start and its stretch of the play
    // clock, to place a moment of the drive where its picture plays (clockTimeOf).
    QVector<ClockSpan> clockSpans() const;
    // Where the recording at url starts in what is open; none when it is not part of it.
    std::optional<double> startOfRecording(const QUrl &url) const;
    // The recording whose pictures play now: the open one, or the trip's part whose front
    // picture was handed over last.
    RecFileUnitPtr playingFileUnit() const;
    // An empty URL stands for none. Any recording of an open trip is current.
    bool isCurentFileWithUrl(const QUrl &url) const;
    // Whether unit is the recording at url.
    static bool unitHasUrl(const RecFileUnit &unit, const QUrl &url);
    void playAndPause();
    // A paused recording plays on; one playing, or none open, is left as it is.
    void play();
    void pause();
    void stopWithIsForce(bool isForce);
    void backward();
    void foreward();
    void setPosition(double seconds);
    // Pauses a playing recording and shows the picture frames pictures on from the one on screen
    // (back when negative), in both channels.
    void stepFrames(int frames);
    void setPlaybackSpeed(double speed);
    void SetBright(int32_t value);
    void SetContrast(int32_t value);
    // Runs step on the owner thread once the requests made before it are carried out, unless
    // an open or a stop made meanwhile dropped it with them.
    void afterRequests(std::function<void()> step);
    // Waits until every request made so far has been carried out; for tools and tests.
    void waitUntilIdle() { _control.waitUntilIdle(); }
    bool isControlThread() const { return _control.isOwnerThread(); }

    // "snapshot_" and the wall-clock time of the front picture queued now; null without one.
    QString snapShotFileName();
    // Writes NAME.front.jpg (and NAME.rear.jpg) for a location NAME.EXT; the files written.
    QStringList snapShotWithPath(const QUrl &url);
    // The file a channel's snapshot for a location NAME.EXT goes to.
    static QString snapshotPath(int32_t channel, const QUrl &url);
    // Writes channel's queued picture as <url without extension>.front.jpg (channel 0) or
    // .rear.jpg; false when there was nothing to write or the file could not be written.
    bool saveSnapshot(int32_t channel, const QUrl &url);
    // Writes the front and rear pictures queued now side by side as <url without
    // extension>.both.jpg, or under the first free name after it (sideBySideSnapshotFile): an
    // existing file is never replaced. The path written, or null without two pictures or when
    // nothing could be written.
    QString saveSideBySideSnapshot(const QUrl &url);
    // Front on the left, rear on the right scaled to the front's height.
    static QImage sideBySide(const QImage &front, const QImage &rear);

    // PlaybackManagerDelegate, called on the play thread.
    void notifyPlaybackEnds(PlaybackManager *manager) override;
    void displayVideo(_DEC_INFO *info) override;
    int32_t playSound(_DEC_INFO *info) override;
    void playControl(bool play) override;
    double soundQueuedSeconds() override { return _audioPlayer.queuedSeconds(); }

    // Telemetry samples carry no time: they are taken to cover the recording evenly, so the one
    // for a position is at the same proportion of the list. -1 when there is none.
    static int sampleIndex(int count, double position, double length);

    // The two timer callbacks, every millisecond on the main thread.
    void timerFiredWithTimer();
    void timerPlayWithTimer();

private:
    // Each recording's own telemetry and where it starts on the play clock, so a read-out or a
    // marker takes its time from the trip clock and its recording's start, not from its place in
    // the lists laid end to end.
    struct PartTelemetry {
        double start = 0;
        double length = 0;
        QDateTime recTime;
        QList<UserDataPtr> gsensor;
        QList<UserDataPtr> fixes;
        QMap<QDateTime, UserDataPtr> track;
    };

    void openNow(const QList<QUrl> &urls, int first);
    void playAndPauseNow();
    void stopNow(bool isForce);
    void dropHandedOverPictures();
    // The channel's queued picture in RGB, or a null image.
    QImage snapshotPicture(int32_t channel);
    // Puts the speed lane's bar at the position, when it has moved since the last time.
    void moveSpeedLaneBar();
    void showRearOfPlayingRecording();
    // Turns the rear view off for a trip's recording without a rear, until a rear picture of a
    // later recording arrives.
    void turnRearOffFor(int part);
    // The entry of a part's telemetry list (gsensor or fixes) that belongs to the current
    // position, or null; progress is the position's share of the whole.
    UserDataPtr sampleAtPosition(QList<UserDataPtr> PartTelemetry::*list, double &progress) const;

    PlaybackServiceDelegate *_delegate;
    std::atomic<SpeedUnit> _speedUnit{SpeedUnit::mph};
    PlaybackManager _playbackManager;
    RecFileManager _recFileManager;
    AudioPlayer _audioPlayer;

    // The recording the rear view was last set up for, and the one open then; main thread.
    RecFileUnitPtr _rearShownFor;
    RecFileUnitPtr _rearShownIn;
    UserDataPtr _previousGPS;
    // Whether the delegate was told last that the position has no fix; main thread.
    bool _noFixShown = false;
    // The G-sensor sample and position last shown: paused, the same picture comes again every
    // 50 ms, and the graph is not drawn again (each drawing composes the whole window anew).
    UserDataPtr _shownGSensor;
    double _shownGSensorProgress = -1;
    // Where the speed lane's bar was put last, for the same reason; a recording starting on the
    // owner thread forgets it.
    std::atomic<double> _shownLaneProgress{-1};

    // The hand-off from the play thread: it appends under the lock, the routing timer takes
    // the whole list under it, and a stop empties it under it before the recording is closed,
    // so no record of a closed recording ever reaches a view.
    std::mutex _handoffLock;
    std::vector<_DEC_INFO *> arrayVideoInfo;
    // Under _handoffLock: the part of the trip the rear view was turned off for (it has no
    // rear), -1 when the rear view is not off for a trip's recording.
    int _rearOffForPart = -1;
    std::atomic<int32_t> workingFlags{0};

    // The telemetry lists are filled on the main thread but emptied by a stop that may run
    // elsewhere while the timers read them.
    mutable std::mutex _telemetryLock;
    // Under _telemetryLock: the open recordings' telemetry, one for each part.
    std::vector<PartTelemetry> _partTelemetry;
    // The sample of the position in one of a part's lists (gsensor or fixes), or null.
    UserDataPtr partSampleAt(QList<UserDataPtr> PartTelemetry::*list, double position) const;

    QTimer workingTimer;
    QTimer playTimer;
    PlaybackControl _control;
};
