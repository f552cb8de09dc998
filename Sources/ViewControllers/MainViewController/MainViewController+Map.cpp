/*
 * Keeps a map window that exists only between opening and closing, and feeds it the route, the GPS
 * fixes and the speed unit. onMap creates it on demand, and the feeding methods do nothing while
 * there is none. The map and close-map buttons swap as it opens and closes.
 */
#include "MainViewController.h"

#include "ui_MainViewController.h"

#include "MapViewController.h"

MapViewController *MainViewController::mapViewController() const
{
    return _mapViewController.data();
}

void MainViewController::onMap()
{
    if (!_mapViewController) {
        auto *map = new MapViewController(this);
        // Closing deletes the window, so the next onMap builds a new one and connects it again.
        map->setAttribute(Qt::WA_DeleteOnClose);
        // The unit is kept by the playback service, not by the map: a change made there goes to
        // the service first, then the label is refreshed from it.
        map->setSpeedUnitSource([this] { return playbackService().speedUnit(); },
                                [this](SpeedUnit unit) {
                                    playbackService().setSpeedUnit(unit);
                                    updateSpeedLabel();
                                });
        map->setMapButton(ui->mapButton);
        // Covers a map closed from its own window, which does not pass through onCloseMap.
        connect(map, &MapViewController::didDisappear, ui->closeMapButton, &QWidget::hide);
        // A click on the route goes where a click on the seek bar goes.
        connect(map, &MapViewController::seekRequested, this, [this](double seconds) {
            if (viewerStatus() == ViewerStatus::playing)
                playbackService().setPosition(seconds);
        });
        // Must be set before updateMapRoute, which returns at once without a map window.
        _mapViewController = map;
        // Opened mid-way through a recording, the window shows its trip at once.
        updateMapRoute();
    }
    ui->mapButton->hide();
    ui->closeMapButton->show();
    _mapViewController->show();
    _mapViewController->raise();
    _mapViewController->activateWindow();
}

void MainViewController::onCloseMap()
{
    ui->mapButton->show();
    ui->closeMapButton->hide();
    closeMapWindow();
}

void MainViewController::clearMap()
{
    onMainThread([this] {
        if (_mapViewController)
            _mapViewController->clear();
    });
}

void MainViewController::closeMapWindow()
{
    if (_mapViewController)
        _mapViewController->close();
}

void MainViewController::showGpsOnMap(const QDateTime &timestamp, double speed, const GpsCoordinate &location,
                                      const QString &latitude, const QString &longitude)
{
    // The values are captured by copy, so the references need not outlive this call. The window is
    // tested inside the task, when it is about to be used.
    onMainThread([this, timestamp, speed, location, latitude, longitude] {
        if (_mapViewController)
            _mapViewController->gpsWithTimestamp(timestamp, speed, MapCoordinate{location.latitude, location.longitude},
                                                 latitude, longitude);
    });
}

void MainViewController::updateMapRoute()
{
    if (!_mapViewController)
        return;
    const std::optional<QList<UserDataPtr>> samples = playbackService().gpsSamples();
    const double length = playbackService().getplaybackManager()->playLength();
    // Missing samples give an empty route instead of skipping the call, so the route of an earlier
    // recording does not stay on the map.
    _mapViewController->setRoute(samples ? routeFixesFromSamples(*samples, length) : QList<RouteFix>());
}

void MainViewController::windowWillClose()
{
    closeMapWindow();
}

void MainViewController::closeEvent(QCloseEvent *event)
{
    windowWillClose();
    closeExportDialogs();
    QWidget::closeEvent(event);
}

void MainViewController::refreshMapSpeed()
{
    if (_mapViewController)
        _mapViewController->setSpeed();
}
