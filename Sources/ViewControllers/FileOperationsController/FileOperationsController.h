#pragma once

#include "FileCopyService.h"
#include "SettingService.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class DiskSelectionViewController;
class QAbstractButton;
class QLabel;
class QTimer;
class QWidget;

// The main window's actions that touch files and volumes: copying the checked recordings,
// saving snapshots, noticing the camera card as volumes come and go, and the settings,
// information and site buttons. The main window makes one, hands it the controls and callbacks
// it needs, and forwards its actions to the slots of the same names:
//
//     FileOperationsController::Window parts;
//     parts.window = this;
//     parts.settingButton = ui->settingButton;
//     parts.siteButton = ui->siteButton;
//     parts.statusLabel = ui->statusLabel;
//     parts.checkedRecordings = [this] { return checkedRecordingUrls(); };  // checkedRows inside mediaList, in order
//     parts.pauseIfPlaying = [this] { return pauseIfPlaying(); };             // playStatus 1: pauseFile, true
//     parts.resume = [this] { playbackService.playAndPause(); };
//     parts.activateIndicator = [this](bool on) { activateIndicatorWithIsOn(on); };
//     parts.proposedSnapshotName = [this] { return playbackService.snapShotFileName(); };
//     parts.currentChannelCount = [this] { auto unit = playbackService.currentFileUnit(); return unit ? int(unit->channelCount()) : 0; };
//     parts.snapShotWithPath = [this](const QUrl &url) { return playbackService.snapShotWithPath(url); };
//     fileOperations = new FileOperationsController(parts, this);
//     connect(fileOperations, &FileOperationsController::volumeSelected, this, [this](const QString &url) { mediaList.add(url); });
//
// then onSave, onSnapShot, onTrash, onSettings, onInformation and onSite call the controller's
// slots, and the first showEvent calls viewDidAppear. Mount and unmount notifications come
// straight from the settings service's VolumeMonitor.
class FileOperationsController : public QObject
{
    Q_OBJECT

public:
    // What the controller uses of the main window. Only window is required.
    struct Window {
        QWidget *window = nullptr;  // parent of the panels and sheets
        QAbstractButton *settingButton = nullptr;
        QAbstractButton *siteButton = nullptr;
        QLabel *statusLabel = nullptr;

        std::function<QList<QUrl>()> checkedRecordings;
        // Pauses playback when it is playing and tells whether it did.
        std::function<bool()> pauseIfPlaying;
        std::function<void()> resume;
        std::function<void(bool on)> activateIndicator;

        std::function<QString()> proposedSnapshotName;
        // Channels of the recording open now; 0 without one. Two when not given.
        std::function<int()> currentChannelCount;
        // Writes NAME.front.jpg and NAME.rear.jpg for a location NAME.EXT; the files written.
        std::function<QStringList(const QUrl &location)> snapShotWithPath;
        // Writes front and rear side by side in one more JPEG for the same location; the path
        // written, or a null text when nothing could be. Called after snapShotWithPath when the
        // panel's option is on and the recording has two channels.
        std::function<QString(const QUrl &location)> sideBySideSnapshotWithPath;

        // The panels; the defaults are the file dialogs below. An empty text means cancelled.
        std::function<QString(QWidget *window)> copyPanel = runCopyPanel;
        std::function<QString(QWidget *window, const QString &proposedName)> snapshotPanel = runSnapshotPanel;
        // Asked when snapshot files of the chosen name exist already.
        std::function<bool(QWidget *window, const QStringList &existing)> confirmReplace = askToReplace;
    };

    // The service is not owned; the application passes the shared one, tests their own.
    explicit FileOperationsController(const Window &parts, QObject *parent = nullptr,
                                      SettingService &service = SettingService::shared());
    ~FileOperationsController() override;

    // The camera card by the card rule, its settings loaded; an empty text when there is none.
    QString findCameraCard();

    // The copy step without a panel: both channel files of every checked recording, copied into
    // folder in the background. The result shows in the status area.
    void selectedFilesWithUrl(const QUrl &folder);

    int runningCopies() const { return _runningCopies; }
    // Replaces the folder panel, for a window made by someone else (tests use a stand-in).
    void setCopyPanel(std::function<QString(QWidget *window)> panel) { _parts.copyPanel = std::move(panel); }

    static QString runCopyPanel(QWidget *window);
    // The file dialog, with a check box for the side-by-side picture that keeps its state in
    // the preferences (sideBySideSnapshots).
    static QString runSnapshotPanel(QWidget *window, const QString &proposedName);
    // Whether a snapshot also writes front and rear side by side ("SnapshotSideBySide").
    static bool sideBySideSnapshots();
    static void setSideBySideSnapshots(bool on);
    static bool askToReplace(QWidget *window, const QStringList &existing);
    static QString copyResultText(const CopyResult &result);

public slots:
    // The first appearance of the window runs the card check; later ones do nothing.
    void viewDidAppear();
    void checkCameraCard();
    void volumeDidMount();
    void volumeDidUnmount();

    void onSave();
    void onSnapShot();
    void onTrash();
    void onSettings();
    void onInformation();
    void onSite();

signals:
    // The volume the user chose in the volume-choice sheet, as absolute URL text.
    void volumeSelected(const QString &url);
    void copyFinished(const CopyResult &result);
    // The camera card looked for again after a mount or an unmount: its folder, empty when none.
    void cardChanged(const QString &card);

private:
    void offerCard(const QString &card);
    void setCardFound(bool found);
    void copyDidFinish(const CopyResult &result);
    // Says in the status area which snapshot files were written, or that none was.
    void tellSnapshot(const QStringList &written, const QString &chosen);

    Window _parts;
    SettingService &_service;
    bool _isLoadedOnce = false;
    int _runningCopies = 0;
    // Mounts often come in bursts; one check follows them all.
    QTimer *_mountCheck = nullptr;
    QPointer<DiskSelectionViewController> _diskSheet;
    QString _offeredCard;
    // The settings button's tool tip while it can be used.
    QString _settingsToolTip;
};
