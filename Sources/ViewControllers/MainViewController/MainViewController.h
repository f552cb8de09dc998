#pragma once

#include "ExportSpanMarks.h"
#include "Media.h"
#include "MediaListService.h"
#include "MediaListServiceDelegate.h"
#include "PlaybackService.h"
#include "PlaybackServiceDelegate.h"
#include "SeekMarkers.h"
#include "SpeedUnit.h"
#include "ViewerStatus.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct ExportRequest;

class ArchiveViewController;
class FileOperationsController;
class GSensorView;
class MainThreadSteps;
class MapViewController;
class QAbstractButton;
class QAction;
class QAbstractSlider;
class QMimeData;
class RecordingScan;
class RecordingsTableModel;
class TripTableModel;
class VideoOpenGLView;

namespace Ui {
class MainViewController;
}

// The viewer's one main window: the front and rear pictures, the transport, sound and picture
// controls, the read-outs of time, G-sensor and GPS, and the recordings table. It owns the
// recordings list and the playback service and is the delegate of both. Its controls come from
// MainViewController.ui, each under its outlet name; the actions are the slots below.
class MainViewController : public QWidget, public PlaybackServiceDelegate, public MediaListServiceDelegate
{
    Q_OBJECT

public:
    // Origin and size of both video views when they are made.
    static constexpr QRect videoFrame() { return {2, 228, 608, 342}; }
    // The seek slider counts in milliseconds.
    static constexpr int kSeekSliderSteps = 1000;

    explicit MainViewController(QWidget *parent = nullptr);
    ~MainViewController() override;

    // The window made last, while it exists; the volume-choice sheet reaches the list through it.
    static MainViewController *shared();

    bool isLoadedOnce() const { return _isLoadedOnce; }
    bool isSwitched() const { return _isSwitched; }
    VideoOpenGLView *mainVideoView() const { return _mainVideoView; }
    VideoOpenGLView *subVideoView() const { return _subVideoView; }
    VideoOpenGLView *currentMainVideoView() const;
    VideoOpenGLView *currentSubVideoView() const;
    MediaListService &mediaList() { return _mediaList; }
    // Made with the window; made afresh here should it ever be missing.
    PlaybackService &playbackService();
    ViewerStatus viewerStatus() const { return _viewerStatus.load(); }
    // The last GPS speed received, in knots.
    double currentSpeed() const { return _currentSpeed; }
    // alwaysButton, eventButton, parkingButton, parkingEventButton, manualButton.
    QList<QAbstractButton *> listButtons() const;
    // The mode a button of listButtons selects, by its position; all for any other position.
    static MediaType listButtonMode(int position);
    RecordingsTableModel *tableModel() const { return _tableModel; }
    // The table's rows while "Group by trip" is on; null while it is off.
    TripTableModel *tripModel() const { return _tripModel; }
    // Turns grouping by trip on or off, as the check box does.
    void setGroupedByTrip(bool on);
    QList<int> checkedRows() const;
    FileOperationsController *fileOperations() const { return _fileOperations; }
    // The map window while it is open.
    MapViewController *mapViewController() const;
    // Whether the large picture fills the window alone.
    bool isFullScreenLayout() const { return _isFullScreenLayout; }
    // The moments the seek bar marks in the recording that plays, in time order.
    const QList<SeekMarker> &seekBarMarkers() const { return _seekBarMarkers; }
    // The in and out marks on the recording that plays, and the span between them for an export
    // (seconds from the recording's start); none until both marks are set.
    const ExportSpanMarks &exportMarks() const { return _exportMarks; }
    std::optional<ExportSpan> exportSpan() const { return _exportMarks.span(); }

    // The window's size and place, whether it was maximised, "Group by trip" and the speed unit,
    // as the user left them (MainViewController+Preferences.cpp); the window keeps them as they
    // change, and when it closes or the program quits.
    void restorePreferences();
    static constexpr const char *kGeometryKey = "MainWindowGeometry";
    static constexpr const char *kGroupByTripKey = "GroupByTrip";
    static constexpr const char *kSpeedUnitKey = "SpeedUnit";
    // The window's size at the first start, on a screen with room for it.
    static constexpr QSize kFirstSize {1180, 760};

    // The Archive window while it is open.
    ArchiveViewController *archiveViewController() const;
    // Plays a recording (an absolute path) from offset seconds, with the trip it belongs to: its
    // folder joins the list first if the recording is not in it.
    void playMoment(const QString &path, double offset);

    // Adds folders and files to the list at once: it holds what they hold on return.
    void addLocations(const QList<QUrl> &locations);
    // Adds folders and files to the list the way the open panel, a drop, a card or the command
    // line does: they are walked off the window's thread and the rows come in batches as they
    // are found (listingFinished once all are in).
    void scanLocations(const QList<QUrl> &locations);
    bool isListing() const;
    // A drop onto the table: the file names it carries go to the list, in order. Data without
    // file names is refused; an empty list of them is accepted and adds nothing.
    bool acceptDrop(const QMimeData *data);

    void activateIndicatorWithIsOn(bool isOn);
    // Refreshes the speed read-out from currentSpeed and the service's unit.
    void setSpeed();
    void updateSpeedLabel();

    void changeMedia(const Media &media);
    void playNext();
    void stopPlayback(bool isForce);
    void resetDisplay();
    void resetTimeDisplay();
    void resetGPSDisplay();

    // "mm:ss" of the truncated seconds; minutes go on past 59 ("100:00").
    static QString timeString(double seconds);
    // The speed in the unit, rounded to a whole number ("%.0f").
    static QString speedString(double knots, SpeedUnit unit);
    // Speed slider position 1 to 5 as a playback rate; any other position is normal speed.
    static double speedFactor(int position);

    // PlaybackServiceDelegate
    QList<VideoDisplay *> videoViews() const override;
    GSensorDisplay *gSensorView() const override;
    SpeedLaneDisplay *speedLaneView() const override;
    void setViewerStatus(ViewerStatus status) override;
    void progressWithMin(double min, double max) override;
    void progressWithCurrent(double current) override;
    void gsenserWithX(const QString &x, const QString &y, const QString &z, double progress) override;
    void gpsWithTimestamp(const QDateTime &timestamp, double speed, const GpsCoordinate &location,
                          const QString &latitude, const QString &longitude) override;
    void gpsWithoutFix() override;
    void endOfFile() override;

    // MediaListServiceDelegate
    void didChangeList() override;
    void didUpdateWithHasList(bool hasList) override;

signals:
    // Every location given to scanLocations so far is in the list.
    void listingFinished();

public slots:
    void onPlay(QAbstractButton *sender);
    void onStop();
    void onBackward();
    void onForward();
    void onPrevious();
    void onNext();
    void onMainSlider(QAbstractSlider *sender);
    // One picture on (or back when negative) in both channels; a playing recording pauses.
    void onStepFrame(int frames);
    void onPreviousMarker();
    void onNextMarker();
    void onMarkIn();
    void onMarkOut();
    void onClearMarks();
    void changeAndPlayWithSender(QObject *sender);
    void onVolumeSlider(QAbstractSlider *sender);
    void onMute(QAbstractButton *sender);
    void onSpeedSlider(QAbstractSlider *sender);
    void onVelocity();
    void onBrightnessSlider(QAbstractSlider *sender);
    void onBrighteness();
    void onContrastSlider(QAbstractSlider *sender);
    void onContrast();
    void onFlipHorizontalMain();
    void onFlipVerticalMain();
    void onFlipHorizontalSub();
    void onFlipVerticalSub();
    void onSpeedUnit();
    void onMap();
    void onCloseMap();
    void onSwitchScreens();
    void onFullScreen();
    void onMediaType(QAbstractButton *sender);
    void onOpenPanel();
    void onCheckBox();
    void onSave();
    void onSnapShot();
    void onTrash();
    void onSettings();
    void onInformation();
    void onLanguage();
    void onSite();
    // Opens the export window for the checked recordings.
    void onExport();
    void onArchive();
    void cameraCardChanged(const QString &card);

    // The camera card: looked for at the first showing and whenever a volume comes or goes.
    void checkCameraCard();
    void volumeDidMount();
    void volumeDidUnmount();

    // Window state steps: the large picture moves to the whole window and back.
    void windowWillEnterFullScreen();
    void windowWillExitFullScreen();
    void windowDidExitFullScreen();
    void windowWillClose();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectActions();
    void connectExportMarks();
    void makeFileOperations();
    void installShortcuts();
    void placeVideoViews();
    void applyStatus(ViewerStatus status);
    void updateSaveButton();
    void openMedia(const Media &media);
    // MainViewController+Trips.cpp. With the table grouped by trip, the recordings of the drive
    // a recording belongs to, by index in the list, in play order; empty when it stands alone.
    QList<int> tripChainOf(int media) const;
    // While a trip plays, the table's selection, the name field and the recording asked for
    // follow the recording whose pictures play.
    void followPlayingRecording();
    // Asks whether to repair a damaged recording before playing it; false when it is not damaged.
    bool offerRepair(const Media &media);
    void startRepair(const Media &media);
    // Back on the main thread: lists what was repaired and plays it.
    void finishRepair(const struct RepairOutcome &outcome);
    // Back on the main thread once the service has opened media for the request'th open.
    void playMedia(const Media &media, uint64_t request);
    // The name of the file the large picture shows, under it.
    void showPlayingName();
    // A message in the status area (StatusLine): name is the part shortened when room is short;
    // a lifetime of 0 keeps it until the next.
    void showStatus(const QString &text, const QString &name = {}, int lifetimeMs = 0);
    // Why a recording the service could not open does not play, in a few words.
    static QString whyUnplayable(const Media &media);
    void goToPendingMoment(const QUrl &opened);
    void applySpeed(QAbstractSlider *slider);
    // The markers and marks of the recording that starts playing, and none once it goes.
    void showSeekBarMarkers();
    void clearSeekBarMarkers();
    void startExportMarks();
    void clearExportMarks();
    void showExportMarks();
    void playNextAfterEnd(const RecFileUnitPtr &ended);
    void clearMap();
    void closeMapWindow();
    void showGpsOnMap(const QDateTime &timestamp, double speed, const GpsCoordinate &location,
                      const QString &latitude, const QString &longitude);
    // Runs step at once on the window's thread, or queued to it from another thread.
    void onMainThread(std::function<void()> step);
    void queueOnMain(std::function<void()> step);
    void setUpFullScreen();
    void setUpExport();
    // Export… acts on the marked span or on the checked rows: enabled while there is either.
    void updateExportAction();
    void openExportDialog(const QList<ExportRequest> &requests, const QString &what);
    // Closing: the export windows close too, cancelling what still runs.
    void closeExportDialogs();
    // The open recording's fixes to the map window's route.
    void updateMapRoute();
    void refreshMapSpeed();
    static void pinInto(QWidget *view, QWidget *area);
    // The recording on the table's selected row (its index in the list), or -1; a trip's row
    // has none.
    int selectedMedia() const;
    // Selects the row of the recording at index in the list, opening its trip if need be.
    void selectMedia(int media);
    // The recording shown on a row of the table, or -1.
    int mediaOfRow(int row) const;
    void setUpTrips();
    void savePreferences();
    // Whether a folder (at any depth) or a file is or holds a recording, by its name.
    static bool holdsRecordings(const QString &path);
    // Says in the status area which of the locations added gave no recording, and why.
    void sayWhereNothingIs(const QList<QUrl> &locations);
    // MainViewController+Table.cpp: keys, focus and sorting of the recordings table.
    void setUpTable();
    void sortTable(int column, Qt::SortOrder order);

    static QPointer<MainViewController> _shared;

    bool _isLoadedOnce = false;
    bool _isSwitched = false;
    VideoOpenGLView *_mainVideoView = nullptr;
    VideoOpenGLView *_subVideoView = nullptr;
    MediaListService _mediaList;
    std::unique_ptr<PlaybackService> _playbackService;
    std::atomic<ViewerStatus> _viewerStatus {ViewerStatus::unloaded};
    double _currentSpeed = 0;
    // Whether the speed read-out shows a fix's speed; false while the moment that plays has none.
    bool _hasFix = true;

    std::unique_ptr<Ui::MainViewController> ui;
    MainThreadSteps *_mainThread;
    RecordingsTableModel *_tableModel = nullptr;
    TripTableModel *_tripModel = nullptr;
    RecordingScan *_scan = nullptr;
    FileOperationsController *_fileOperations = nullptr;
    // The recording whose end has been acted on: its later end reports are not.
    std::weak_ptr<RecFileUnit> _endedUnit;
    // Counts the opens asked for (and the stops, which cancel them): only the latest one's
    // report is acted on.
    uint64_t _openRequests = 0;
    // The recording the latest open asked for; none after a stop.
    QUrl _requestedUrl;
    // The trip that plays, by index in the list, in play order; empty for a single recording.
    QList<int> _playingTrip;
    // The trip's recording the window last followed, by its place in the trip; -1 for none yet.
    int _followedPart = -1;
    // The recording selected when the trip table began to lay its rows out again.
    int _selectedBeforeRegroup = -1;

    QPointer<MapViewController> _mapViewController;
    QPointer<ArchiveViewController> _archiveViewController;
    // The camera card found last, offered to the Archive window for import.
    QString _cameraCard;
    // A moment of the archive to go to once its recording has opened: where and how far in.
    std::optional<std::pair<QUrl, double>> _pendingMoment;
    // Holds the large picture in full screen, over the whole window.
    QWidget *_fullScreenPage = nullptr;
    bool _isFullScreenLayout = false;
    // The controls hidden for full screen, shown again when it ends.
    QList<QPointer<QWidget>> _hiddenForFullScreen;
    // The large picture's area in the window, as full screen took it.
    QSize _mainAreaSize;
    QSize _mainAreaMinimum;
    QSize _mainAreaMaximum;
    // Export…: enabled while a row is checked.
    QAction *_exportAction = nullptr;

    QList<SeekMarker> _seekBarMarkers;
    ExportSpanMarks _exportMarks;
};
