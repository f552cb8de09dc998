#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "AppKitExtensions.h"
#include "FileOperationsController.h"
#include "GSensorView.h"
#include "LocaleViewController.h"
#include "MainThreadSteps.h"
#include "MapViewController.h"
#include "RecordingScan.h"
#include "RecordingsTableModel.h"
#include "ResourceLoader.h"
#include "StatusLine.h"
#include "TripTableModel.h"
#include "VideoOpenGLView.h"

#include <QHeaderView>
#include <QHideEvent>
#include <QKeySequence>
#include <QProxyStyle>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// A left click on a slider's bar moves the knob to the click, instead of paging towards it.
class ClickToPositionStyle : public QProxyStyle {
public:
    explicit ClickToPositionStyle(QWidget *owner)
    {
        setParent(owner);
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

QPointer<MainViewController> MainViewController::_shared;

MainViewController::MainViewController(QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::MainViewController>())
    , _mainThread(new MainThreadSteps(this))
{
    _mainVideoView = new VideoOpenGLView;
    _mainVideoView->setGeometry(videoFrame());
    _mainVideoView->loadLogo(true);
    _subVideoView = new VideoOpenGLView;
    _subVideoView->setGeometry(videoFrame());
    _subVideoView->loadLogo(false);

    loadResources();
    ui->setupUi(this);

    _shared = this;
    _mediaList.setDelegate(this);
    playbackService();

    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(163 / 255.0, 163 / 255.0, 163 / 255.0, 1.0));
    setPalette(palette);
    setAutoFillBackground(true);

    const QList<QAbstractButton *> buttons = listButtons();
    for (int position = 0; position < buttons.size(); ++position)
        buttons[position]->setText(localized(mediaTypeLabelKey(listButtonMode(position))));
    // Deleting recordings is not offered; the button stays to keep the row of tools complete.
    ui->trashButton->setEnabled(false);
    makeFileOperations();

    _tableModel = new RecordingsTableModel(_mediaList, this);
    _tableModel->setDropHandler([this](const QMimeData *data) { return acceptDrop(data); });
    ui->tableView->setModel(_tableModel);
    QHeaderView *header = ui->tableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionResizeMode(int(RecordingsTableModel::Column::selection), QHeaderView::ResizeToContents);
    ui->tableView->verticalHeader()->setDefaultSectionSize(24);
    ui->tableView->setDropIndicatorShown(false);
    _scan = new RecordingScan([this](QVector<Media> found) { _mediaList.takeIn(std::move(found)); },
                              [this] { emit listingFinished(); });

    // The indicator keeps its room while hidden, so showing it never widens a narrow window.
    QSizePolicy indicatorPolicy = ui->activityIndicator->sizePolicy();
    indicatorPolicy.setRetainSizeWhenHidden(true);
    ui->activityIndicator->setSizePolicy(indicatorPolicy);
    ui->activityIndicator->hide();
    ui->snapShotButton->setEnabled(false);
    // The close button belongs to an open map window.
    ui->closeMapButton->hide();
    placeVideoViews();
    connectActions();
    setUpTrips();
    setUpTable();
    connectExportMarks();
    installShortcuts();
    resetGPSDisplay();
    setUpFullScreen();
    setUpExport();
    // The picture starts as the sliders show it.
    onBrightnessSlider(ui->brightnessSlider);
    onContrastSlider(ui->contrastSlider);
}

MainViewController::~MainViewController()
{
    // Its batches go into the list, which must not hear of them once the window is going.
    delete _scan;
    _scan = nullptr;
    // Both call back into the window, which must still be whole when they go.
    delete _mapViewController.data();
    delete _fileOperations;
    _fileOperations = nullptr;
    // A request still running on the service's owner thread reaches into the controls.
    if (_playbackService)
        _playbackService->waitUntilIdle();
    _mediaList.setDelegate(nullptr);
    _playbackService.reset();
    // The table asks its model for rows while the window's base class hides it, after the list
    // the model reads from is gone.
    ui->tableView->setModel(nullptr);
    delete _tripModel;
    _tripModel = nullptr;
    delete _tableModel;
    _tableModel = nullptr;
}

MainViewController *MainViewController::shared()
{
    return _shared.data();
}

PlaybackService &MainViewController::playbackService()
{
    if (!_playbackService)
        _playbackService = std::make_unique<PlaybackService>(this);
    return *_playbackService;
}

VideoOpenGLView *MainViewController::currentMainVideoView() const
{
    return _isSwitched ? _subVideoView : _mainVideoView;
}

VideoOpenGLView *MainViewController::currentSubVideoView() const
{
    return _isSwitched ? _mainVideoView : _subVideoView;
}

QList<QAbstractButton *> MainViewController::listButtons() const
{
    return {ui->alwaysButton, ui->eventButton, ui->parkingButton, ui->parkingEventButton, ui->manualButton};
}

void MainViewController::placeVideoViews()
{
    const auto pin = [](QWidget *view, QWidget *area) {
        auto *layout = new QVBoxLayout(area);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    };
    pin(currentMainVideoView(), ui->mainContainerView);
    pin(currentSubVideoView(), ui->subContainerView);
}

void MainViewController::connectActions()
{
    connect(ui->playButton, &QAbstractButton::clicked, this, [this] { onPlay(ui->playButton); });
    connect(ui->stopButton, &QAbstractButton::clicked, this, &MainViewController::onStop);
    connect(ui->backwardButton, &QAbstractButton::clicked, this, &MainViewController::onBackward);
    connect(ui->forwardButton, &QAbstractButton::clicked, this, &MainViewController::onForward);
    connect(ui->previousButton, &QAbstractButton::clicked, this, &MainViewController::onPrevious);
    connect(ui->nextButton, &QAbstractButton::clicked, this, &MainViewController::onNext);
    // A click on the bar puts the knob there and seeks; a drag seeks as it goes and once more
    // where it is let go, so the latest position wins.
    ui->seekSlider->setStyle(new ClickToPositionStyle(ui->seekSlider));
    connect(ui->seekSlider, &QAbstractSlider::sliderPressed, this, [this] { onMainSlider(ui->seekSlider); });
    connect(ui->seekSlider, &QAbstractSlider::sliderMoved, this, [this] { onMainSlider(ui->seekSlider); });
    connect(ui->seekSlider, &QAbstractSlider::sliderReleased, this, [this] { onMainSlider(ui->seekSlider); });
    connect(ui->seekSlider, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // A click on the track pages; the new value is set only after this signal.
        if (action != QAbstractSlider::SliderMove)
            QMetaObject::invokeMethod(this, [this] { onMainSlider(ui->seekSlider); }, Qt::QueuedConnection);
    });
    connect(ui->tableView, &QAbstractItemView::doubleClicked, this, [this] { changeAndPlayWithSender(ui->tableView); });

    connect(ui->volumeSlider, &QAbstractSlider::valueChanged, this, [this] { onVolumeSlider(ui->volumeSlider); });
    connect(ui->volumeButton, &QAbstractButton::clicked, this, [this] { onMute(ui->volumeButton); });
    connect(ui->speedSlider, &QAbstractSlider::valueChanged, this, [this] { onSpeedSlider(ui->speedSlider); });
    connect(ui->velocityButton, &QAbstractButton::clicked, this, &MainViewController::onVelocity);
    connect(ui->brightnessSlider, &QAbstractSlider::valueChanged, this, [this] { onBrightnessSlider(ui->brightnessSlider); });
    connect(ui->brightnessResetButton, &QAbstractButton::clicked, this, &MainViewController::onBrighteness);
    connect(ui->contrastSlider, &QAbstractSlider::valueChanged, this, [this] { onContrastSlider(ui->contrastSlider); });
    connect(ui->contrastResetButton, &QAbstractButton::clicked, this, &MainViewController::onContrast);
    connect(ui->flipHorizontalMainButton, &QAbstractButton::clicked, this, &MainViewController::onFlipHorizontalMain);
    connect(ui->flipVerticalMainButton, &QAbstractButton::clicked, this, &MainViewController::onFlipVerticalMain);
    connect(ui->flipHorizontalSubButton, &QAbstractButton::clicked, this, &MainViewController::onFlipHorizontalSub);
    connect(ui->flipVerticalSubButton, &QAbstractButton::clicked, this, &MainViewController::onFlipVerticalSub);
    connect(ui->switchScreensButton, &QAbstractButton::clicked, this, &MainViewController::onSwitchScreens);
    connect(ui->fullScreenButton, &QAbstractButton::clicked, this, &MainViewController::onFullScreen);

    connect(ui->speedUnit, &QAbstractButton::clicked, this, &MainViewController::onSpeedUnit);
    connect(ui->mapButton, &QAbstractButton::clicked, this, &MainViewController::onMap);
    connect(ui->closeMapButton, &QAbstractButton::clicked, this, &MainViewController::onCloseMap);

    for (QAbstractButton *button : listButtons())
        connect(button, &QAbstractButton::clicked, this, [this, button] { onMediaType(button); });
    connect(_tableModel, &RecordingsTableModel::checkStateChanged, this, &MainViewController::onCheckBox);
    connect(ui->openPanelButton, &QAbstractButton::clicked, this, &MainViewController::onOpenPanel);
    connect(ui->saveButton, &QAbstractButton::clicked, this, &MainViewController::onSave);
    connect(ui->snapShotButton, &QAbstractButton::clicked, this, &MainViewController::onSnapShot);
    connect(ui->trashButton, &QAbstractButton::clicked, this, &MainViewController::onTrash);
    connect(ui->settingButton, &QAbstractButton::clicked, this, &MainViewController::onSettings);
    connect(ui->archiveButton, &QAbstractButton::clicked, this, &MainViewController::onArchive);
    connect(ui->informationButton, &QAbstractButton::clicked, this, &MainViewController::onInformation);
    connect(ui->languageButton, &QAbstractButton::clicked, this, &MainViewController::onLanguage);
    connect(ui->siteButton, &QAbstractButton::clicked, this, &MainViewController::onSite);
}

void MainViewController::installShortcuts()
{
    const auto shortcut = [this](int key, std::function<void()> action) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(key != Qt::Key_Space);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
    };
    // Space goes through the button so that its on/off state follows, as after a click.
    shortcut(Qt::Key_Space, [this] { ui->playButton->click(); });
    shortcut(Qt::Key_Left, [this] { onBackward(); });
    shortcut(Qt::Key_Right, [this] { onForward(); });
    shortcut(Qt::Key_Up, [this] { onPrevious(); });
    shortcut(Qt::Key_Down, [this] { onNext(); });
    shortcut(Qt::Key_F, [this] { onFullScreen(); });
    shortcut(Qt::Key_Comma, [this] { onStepFrame(-1); });
    shortcut(Qt::Key_Period, [this] { onStepFrame(1); });
    shortcut(Qt::Key_BracketLeft, [this] { onPreviousMarker(); });
    shortcut(Qt::Key_BracketRight, [this] { onNextMarker(); });
    shortcut(Qt::Key_I, [this] { onMarkIn(); });
    shortcut(Qt::Key_O, [this] { onMarkOut(); });
    shortcut(Qt::Key_M, [this] {
        if (_mapViewController && _mapViewController->isVisible())
            onCloseMap();
        else
            onMap();
    });
}

void MainViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!_isLoadedOnce) {
        _fileOperations->viewDidAppear();
        _isLoadedOnce = true;
    }
}

void MainViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide is the window being minimised: the map stays open with it.
    if (!event->spontaneous())
        closeMapWindow();
}

void MainViewController::setViewerStatus(ViewerStatus status)
{
    const ViewerStatus before = _viewerStatus.exchange(status);
    if (before == status)
        return;
    // A status the service reports from its own stop needs no stop of the window's.
    const bool fromService = _playbackService && _playbackService->isControlThread();
    if (status != ViewerStatus::playing && !fromService)
        playbackService().stopWithIsForce(true);
    if (_mainThread->isHere()) {
        applyStatus(status);
        return;
    }
    // The stop an emptied list asks for reports load once the list has left the controls as for
    // unloaded; the status is kept, the controls stay.
    if (fromService && before == ViewerStatus::unloaded && status == ViewerStatus::load)
        return;
    // From the background stop: by the time this runs the status may have moved on again, and
    // the controls must show the status as it is then.
    queueOnMain([this] { applyStatus(_viewerStatus.load()); });
}

void MainViewController::applyStatus(ViewerStatus status)
{
    ui->playButton->setChecked(status == ViewerStatus::playing);
    ui->playButton->setEnabled(status != ViewerStatus::unloaded);
    ui->seekSlider->setEnabled(status != ViewerStatus::unloaded);
    // A snapshot needs a picture: a recording open, playing or paused.
    ui->snapShotButton->setEnabled(status == ViewerStatus::playing);
}

void MainViewController::didUpdateWithHasList(bool hasList)
{
    setViewerStatus(hasList ? ViewerStatus::load : ViewerStatus::unloaded);
}

void MainViewController::activateIndicatorWithIsOn(bool isOn)
{
    ui->activityIndicator->setVisible(isOn);
    if (isOn)
        ui->activityIndicator->startAnimation();
    else
        ui->activityIndicator->stopAnimation();
}

void MainViewController::showStatus(const QString &text, const QString &name, int lifetimeMs)
{
    StatusLine::of(ui->statusLabel)->show(text, name, lifetimeMs);
}

void MainViewController::onMainThread(std::function<void()> step)
{
    _mainThread->run(std::move(step));
}

void MainViewController::queueOnMain(std::function<void()> step)
{
    // Queued on the window's own helper, so nothing runs once the window is gone.
    _mainThread->queue(std::move(step));
}

void MainViewController::makeFileOperations()
{
    FileOperationsController::Window parts;
    parts.window = this;
    parts.settingButton = ui->settingButton;
    parts.siteButton = ui->siteButton;
    parts.statusLabel = ui->statusLabel;
    parts.checkedRecordings = [this] {
        QList<QUrl> urls;
        for (int row : checkedRows()) {
            if (row < _mediaList.mediaList().size())
                urls.append(_mediaList.mediaList().at(row).url());
        }
        return urls;
    };
    parts.pauseIfPlaying = [this] {
        if (playbackService().playStatus() != PlayStatus::play)
            return false;
        playbackService().pause();
        return true;
    };
    parts.resume = [this] { playbackService().playAndPause(); };
    parts.activateIndicator = [this](bool on) { activateIndicatorWithIsOn(on); };
    parts.proposedSnapshotName = [this] { return playbackService().snapShotFileName(); };
    parts.currentChannelCount = [this] {
        const RecFileUnitPtr unit = playbackService().playingFileUnit();
        return unit ? int(unit->channelCount()) : 0;
    };
    parts.snapShotWithPath = [this](const QUrl &url) { return playbackService().snapShotWithPath(url); };
    parts.sideBySideSnapshotWithPath = [this](const QUrl &url) { return playbackService().saveSideBySideSnapshot(url); };
    _fileOperations = new FileOperationsController(parts, this);
    connect(_fileOperations, &FileOperationsController::volumeSelected, this,
            [this](const QString &url) { scanLocations({QUrl(url)}); });
    connect(_fileOperations, &FileOperationsController::cardChanged, this, &MainViewController::cameraCardChanged);
}

void MainViewController::onSettings()
{
    _fileOperations->onSettings();
}

void MainViewController::onInformation()
{
    _fileOperations->onInformation();
}

void MainViewController::onLanguage()
{
    auto *sheet = new LocaleViewController(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void MainViewController::onTrash()
{
    _fileOperations->onTrash();
}

void MainViewController::onSave()
{
    _fileOperations->onSave();
}

void MainViewController::onSnapShot()
{
    _fileOperations->onSnapShot();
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
