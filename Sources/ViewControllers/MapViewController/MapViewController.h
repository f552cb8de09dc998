#pragma once

#include "Annotation.h"
#include "RouteFix.h"
#include "SpeedUnit.h"
#include "UserData.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QQuickItem;
class QTimer;

namespace Ui {
class MapViewController;
}

// The preference that names the Qt Location plugin of the map ("osm" unless set; tests use
// "itemsoverlay", which draws no tiles and needs no network).
inline constexpr char kMapPluginKey[] = "MapPlugin";
inline constexpr char kDefaultMapPlugin[] = "osm";
// The preference that names the tile server of the "osm" plugin (its address ending in "/").
inline constexpr char kMapTileHostKey[] = "MapTileHost";
inline constexpr char kDefaultMapTileHost[] = "https://tile.openstreetmap.org/";

// The map window: one pin at the latest GPS fix on a map, the GPS state icon, the latitude and
// longitude texts, the speed and its unit button, and an optional line through all of the
// recording's fixes. The main window makes it (as a child window of its own), hands it every
// GPS sample and clears it; every call is meant for the main thread, and gpsWithTimestamp and
// clear pass themselves over to it when made from another thread.
class MapViewController : public QWidget
{
    Q_OBJECT

public:
    explicit MapViewController(QWidget *parent = nullptr);
    ~MapViewController() override;

    static constexpr MapCoordinate kDefaultCenter{47.4056684, -122.2523886};
    static constexpr double kDefaultSpan = 0.01;

    // Where the speed unit lives (the playback service, shared with the main window's own speed
    // read-out): the window reads it through current and toggles it through change, and never
    // keeps a copy. Both must stay callable while this window lives. Without them the speed
    // reads 0 and the unit button has no image.
    void setSpeedUnitSource(std::function<SpeedUnit()> current,
                            std::function<void(SpeedUnit)> change);
    // The main window's button that opens this window; shown again when this window disappears.
    void setMapButton(QAbstractButton *button);
    QAbstractButton *mapButton() const { return _mapButton; }

    // One GPS sample: speed in knots, location in signed degrees, the position texts as they
    // are to be shown (a null or empty text empties its label). The timestamp is not used.
    void gpsWithTimestamp(const QDateTime &timestamp, double speed, const MapCoordinate &location,
                          const QString &latitude, const QString &longitude);
    // No position: no pin, no route, the GPS-off icon, empty speed and position texts.
    void clear();
    // The moment that plays has no fix: no pin, the GPS-off icon, "No fix" and no speed; the
    // route stays.
    void showNoFix();
    // Redraws the speed and the unit icon from currentSpeed and the speed unit.
    void setSpeed();
    // Back to the default region, animated.
    void initializeMap();

    // The recording's fixes, drawn as a line under the pin while "Show route" is checked. The
    // main window sets them when a recording opens (and when it opens this window mid-way).
    void setRoute(const QList<MapCoordinate> &fixes);
    QList<MapCoordinate> route() const { return _route; }
    // The same line coloured by speed (speedColourName, stretch by stretch with the mean speed
    // of its two ends), where a click seeks to the nearest fix (seekRequested).
    void setRoute(const QList<RouteFix> &fixes);
    QList<RouteFix> routeFixes() const { return _routeFixes; }
    // The colour of each stretch of a route through these fixes.
    static QStringList segmentColours(const QList<RouteFix> &fixes);
    // A click at this point of the map (in its pixels): on or near the route (within a few
    // pixels), it asks for a seek to the nearest fix's moment and returns true.
    bool clickAt(const QPointF &point);
    // The valid fixes ("A") of a recording's GPS list, in order.
    static QList<MapCoordinate> routeFromSamples(const QList<UserDataPtr> &samples);
    bool showsRoute() const;

    QList<std::shared_ptr<Annotation>> annotations() const { return _annotations; }
    double currentSpeed() const { return _currentSpeed; }
    bool isChanging() const { return _isChanging; }
    // The QML Map, or null when it could not be loaded.
    QQuickItem *mapItem() const;
    // What the map says over itself about why it shows no tiles; empty while nothing is wrong.
    QString notice() const;
    // Puts the window beside window (to its right, else its left, else over it), whole on the
    // screen's free area and no larger than it.
    void placeBeside(const QWidget *window);
    // The smallest span, in degrees, a route is fitted into: a short route is not magnified
    // past street level.
    static constexpr double kMinimumRouteSpan = 0.004;

public slots:
    // Switches the speed unit between km/h and mph, then redraws the speed.
    void onSpeedUnit();
    void onShowRoute(bool on);

signals:
    // The window has left the screen (closed or hidden by the program, not minimised); the map
    // button has been shown again already.
    void didDisappear();
    // The user clicked the route: playback should go to this moment of the recording.
    void seekRequested(double seconds);

protected:
    void hideEvent(QHideEvent *event) override;

private slots:
    void regionWillChangeAnimated(bool animated);
    void regionDidChangeAnimated(bool animated);
    void mapClicked(qreal x, qreal y);

private:
    void viewDidLoad();
    void viewDidDisappear();
    void updateSpeedUnitButton();
    void removeAnnotations();
    void addAnnotation(const std::shared_ptr<Annotation> &annotation);
    void setCenterCoordinate(const MapCoordinate &coordinate, bool animated);
    void setRegion(const MapCoordinate &center, double latitudeDelta, double longitudeDelta);
    bool onOwnThread(const std::function<void()> &call);
    // Says over the map why it shows no tiles; empty clears it.
    void setNotice(const QString &text);
    // The region that shows the whole route with a margin around it.
    void fitRoute(const QList<MapCoordinate> &fixes);

    std::unique_ptr<Ui::MapViewController> ui;
    double _currentSpeed = 0;
    bool _isChanging = false;
    QPointer<QAbstractButton> _mapButton;
    std::function<SpeedUnit()> _currentSpeedUnit;
    std::function<void(SpeedUnit)> _changeSpeedUnit;
    QList<std::shared_ptr<Annotation>> _annotations;
    QList<MapCoordinate> _route;
    QList<RouteFix> _routeFixes;
};
