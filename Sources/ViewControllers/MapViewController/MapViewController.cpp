/*
 * Drives the map window: labels and icons are set on the form directly, while the map is a QML
 * item reached through named properties and functions. GPS samples enter through gpsWithTimestamp,
 * which redraws the speed, replaces the pin and lets the map follow it unless a region change is
 * under way. Routes enter through setRoute and are fitted into view; with RouteFix data, a click
 * near the line becomes seekRequested. The QML item can be missing, so calls to it check mapItem
 * first. The constructor loads the QML before viewDidLoad, which connects to that item's signals.
 */
#include "MapViewController.h"

#include "SpeedProfile.h"
#include "SpeedUnits.h"

#include "ui_MapViewController.h"

#include "AppDelegate.h"
#include "MapTiles.h"
#include "ResourceLoader.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QHideEvent>
#include <QIcon>
#include <QLoggingCategory>
#include <QPixmap>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickItem>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace {

Q_LOGGING_CATEGORY(lcMap, "tandem.map")

}

MapViewController::MapViewController(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , ui(std::make_unique<Ui::MapViewController>())
{
    loadResources();
    ui->setupUi(this);

    // The context properties are set before the source, so the QML finds them when its bindings
    // are first evaluated.
    setMapContext(ui->mapView->rootContext());
    ui->mapView->setResizeMode(QQuickWidget::SizeRootObjectToView);
    ui->mapView->setSource(QUrl(QStringLiteral("qrc:/qml/MapView.qml")));
    // A qrc source loads synchronously, so the status is already final here. A failure is logged
    // and the window carries on without a map, its labels still working.
    if (ui->mapView->status() != QQuickWidget::Ready) {
        for (const QQmlError &error : ui->mapView->errors())
            qCWarning(lcMap).noquote() << "map view:" << error.toString();
    }
    viewDidLoad();
}

MapViewController::~MapViewController() = default;

QString MapViewController::notice() const
{
    // The text is kept in the QML item alone, so without a map there is no notice to read back.
    QQuickItem *map = mapItem();
    return map ? map->property("notice").toString() : QString();
}

void MapViewController::setNotice(const QString &text)
{
    if (QQuickItem *map = mapItem())
        map->setProperty("notice", text);
}

void MapViewController::placeBeside(const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : this->screen();
    if (!screen)
        return;
    // The window manager's frame is not known before the window is shown: room is left for one.
    const QMargins frame(8, 32, 8, 8);
    // On a 1920x1080 screen at 0,0 with nothing reserved, this leaves x from 8 to 1911 and y from
    // 32 to 1071.
    const QRect free = screen->availableGeometry().marginsRemoved(frame);
    // Shrinking comes first because the placement below uses the final width, and std::clamp needs
    // a low bound that is not above its high one.
    resize(size().boundedTo(free.size()));
    QPoint at = free.topLeft();
    if (window) {
        // With free.right() at 1911, a neighbour ending at 999 and a width of 800, the right side
        // fits (999 + 8 + 800 = 1807) and x becomes 1008. Otherwise the left side is tried, then a
        // position centred over the neighbour.
        const QRect beside = window->frameGeometry();
        if (beside.right() + frame.left() + width() <= free.right())
            at = QPoint(beside.right() + 1 + frame.left(), beside.top() + frame.top());
        else if (beside.left() - frame.right() - width() >= free.left())
            at = QPoint(beside.left() - frame.right() - width(), beside.top() + frame.top());
        else
            at = QPoint(beside.center().x() - width() / 2, beside.top() + frame.top());
    }
    // QRect::right() is the last pixel inside, hence the + 1: a width of 800 in an area ending at
    // 1911 may start at 1112 at the latest.
    at.setX(std::clamp(at.x(), free.left(), free.right() + 1 - width()));
    at.setY(std::clamp(at.y(), free.top(), free.bottom() + 1 - height()));
    move(at);
}

void MapViewController::viewDidLoad()
{
    if (QQuickItem *map = mapItem()) {
        // These signals are declared in QML and have no C++ member to point to, so they are
        // matched by name and signature at run time. A change in MapView.qml must be repeated
        // here, or the connection fails with no more than a warning.
        connect(map, SIGNAL(regionWillChange(bool)), this, SLOT(regionWillChangeAnimated(bool)));
        connect(map, SIGNAL(regionDidChange(bool)), this, SLOT(regionDidChangeAnimated(bool)));
        connect(map, SIGNAL(clicked(qreal, qreal)), this, SLOT(mapClicked(qreal, qreal)));
    }
    initializeMap();
    if (QQuickItem *map = mapItem()) {
        // A plugin that cannot serve a map says so in its own words.
        if (map->property("error").toInt() != 0)
            setNotice(tr("No map: %1").arg(map->property("errorString").toString()));
    }
    // Connected before start so that no result is missed. The check is a child of this window and
    // its retries end with it.
    auto *tiles = new TileServerCheck(this);
    connect(tiles, &TileServerCheck::noticeChanged, this, &MapViewController::setNotice);
    tiles->start();
}

QQuickItem *MapViewController::mapItem() const
{
    return ui->mapView->rootObject();
}

void MapViewController::setSpeedUnitSource(std::function<SpeedUnit()> current,
                                           std::function<void(SpeedUnit)> change)
{
    _currentSpeedUnit = std::move(current);
    _changeSpeedUnit = std::move(change);
    updateSpeedUnitButton();
}

void MapViewController::setMapButton(QAbstractButton *button)
{
    _mapButton = button;
}

// Returns true when the caller may go on. From another thread it queues call on the window's
// thread and returns false, and the caller must return at once; the queued call then enters the
// same method again and passes. Qt drops the queued call if the window is destroyed first.
bool MapViewController::onOwnThread(const std::function<void()> &call)
{
    if (QThread::currentThread() == thread())
        return true;
    QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
    return false;
}

void MapViewController::gpsWithTimestamp(const QDateTime &timestamp, double speed,
                                         const MapCoordinate &location, const QString &latitude,
                                         const QString &longitude)
{
    // Captures copies of the arguments, because the references may no longer be valid when the
    // queued call runs.
    const auto again = [=, this] {
        gpsWithTimestamp(timestamp, speed, location, latitude, longitude);
    };
    if (!onOwnThread(again))
        return;

    // Stored before setSpeed, which computes its text from this field.
    _currentSpeed = speed;
    setSpeed();
    ui->gpsImageView->setPixmap(QPixmap(QStringLiteral(":/images/gps_icon_gps_on.png")));
    ui->gpsLatitudeLabel->setText(latitude);
    ui->gpsLongitudeLabel->setText(longitude);

    // The old pin goes first, since addAnnotation appends: this keeps the list at one entry.
    removeAnnotations();
    addAnnotation(std::make_shared<Annotation>(location));
    // While the region is changing, the pin still moves but the view is not pulled after it;
    // following resumes with the first sample after the change ends.
    if (!_isChanging) {
        if (QQuickItem *map = mapItem())
            QMetaObject::invokeMethod(map, "followPin", Q_ARG(QVariant, location.latitude),
                                      Q_ARG(QVariant, location.longitude));
    }
}

void MapViewController::showNoFix()
{
    if (!onOwnThread([this] { showNoFix(); }))
        return;

    _currentSpeed = 0;
    ui->gpsImageView->setPixmap(QPixmap(QStringLiteral(":/images/gps_icon_gps_off.png")));
    ui->speedLabel->setText(QStringLiteral("--"));
    ui->gpsLatitudeLabel->setText(tr("No fix"));
    ui->gpsLongitudeLabel->clear();
    removeAnnotations();
}

void MapViewController::clear()
{
    if (!onOwnThread([this] { clear(); }))
        return;

    ui->gpsImageView->setPixmap(QPixmap(QStringLiteral(":/images/gps_icon_gps_off.png")));
    ui->speedLabel->clear();
    ui->gpsLatitudeLabel->clear();
    ui->gpsLongitudeLabel->clear();
    removeAnnotations();
    // The explicit list type chooses the plain overload of setRoute, which empties _routeFixes as
    // well, so clicks no longer seek.
    setRoute(QList<MapCoordinate>());
}

void MapViewController::setSpeed()
{
    double shown = 0;
    // The speed is held in knots and converted at each redraw. At 1.852 km/h to the knot, 50 knots
    // give 92.6, shown as "93".
    if (_currentSpeedUnit)
        shown = _currentSpeed * (_currentSpeedUnit() == SpeedUnit::mph ? kKnotsToMilesPerHour : kKnotsToKilometresPerHour);
    ui->speedLabel->setText(QString::asprintf("%.0f", shown));
    updateSpeedUnitButton();
}

void MapViewController::updateSpeedUnitButton()
{
    if (!_currentSpeedUnit) {
        ui->speedUnitButton->setIcon(QIcon());
        return;
    }
    const QString image = _currentSpeedUnit() == SpeedUnit::mph
        ? QStringLiteral(":/images/gps_icon_speed_unit_mph.png")
        : QStringLiteral(":/images/gps_icon_speed_unit_kmh.png");
    ui->speedUnitButton->setIcon(QIcon(image));
}

void MapViewController::onSpeedUnit()
{
    // A toggle needs both callbacks. The redraw then asks the source for the unit again, so the
    // window shows what the source holds and not what was requested.
    if (_currentSpeedUnit && _changeSpeedUnit)
        _changeSpeedUnit(_currentSpeedUnit() == SpeedUnit::kmh ? SpeedUnit::mph : SpeedUnit::kmh);
    setSpeed();
}

void MapViewController::initializeMap()
{
    setRegion(kDefaultCenter, kDefaultSpan, kDefaultSpan);
}

void MapViewController::setRoute(const QList<MapCoordinate> &fixes)
{
    // The coloured line and its fixes are dropped first, or a plain route would leave the previous
    // recording's colours and seek targets behind.
    _routeFixes.clear();
    _route = fixes;
    if (QQuickItem *map = mapItem())
        QMetaObject::invokeMethod(map, "setSpeedRoute", Q_ARG(QVariant, QVariant(QVariantList())),
                                  Q_ARG(QVariant, QVariant(QVariantList())));
    // The map takes a flat list, latitude then longitude for each fix, so three fixes make six
    // values.
    QVariantList points;
    points.reserve(fixes.size() * 2);
    for (const MapCoordinate &fix : fixes)
        points << fix.latitude << fix.longitude;
    if (QQuickItem *map = mapItem())
        QMetaObject::invokeMethod(map, "setRoute", Q_ARG(QVariant, QVariant(points)));
    fitRoute(fixes);
}

void MapViewController::fitRoute(const QList<MapCoordinate> &fixes)
{
    // Without fixes there is nothing to fit, and the view stays where it is.
    if (fixes.isEmpty())
        return;
    double south = fixes.first().latitude, north = south;
    double west = fixes.first().longitude, east = west;
    for (const MapCoordinate &fix : fixes) {
        south = std::min(south, fix.latitude);
        north = std::max(north, fix.latitude);
        west = std::min(west, fix.longitude);
        east = std::max(east, fix.longitude);
    }
    // A tenth of the route's extent as a margin on every side keeps its ends off the edges.
    const double latitudeSpan = std::max((north - south) * 1.2, kMinimumRouteSpan);
    const double longitudeSpan = std::max((east - west) * 1.2, kMinimumRouteSpan);
    setRegion({(south + north) / 2, (west + east) / 2}, latitudeSpan, longitudeSpan);
}

void MapViewController::setRoute(const QList<RouteFix> &fixes)
{
    QList<MapCoordinate> coordinates;
    QVariantList points;
    for (const RouteFix &fix : fixes) {
        coordinates.append(fix.at);
        points << fix.at.latitude << fix.at.longitude;
    }
    // The plain overload must run first: it clears _routeFixes and the coloured line, which are
    // filled only afterwards.
    setRoute(coordinates);
    _routeFixes = fixes;
    if (QQuickItem *map = mapItem())
        QMetaObject::invokeMethod(map, "setSpeedRoute", Q_ARG(QVariant, QVariant(points)),
                                  Q_ARG(QVariant, QVariant(segmentColours(fixes))));
}

QStringList MapViewController::segmentColours(const QList<RouteFix> &fixes)
{
    QStringList colours;
    // There is one colour fewer than there are fixes: speeds of 20, 30 and 50 knots give the
    // colours for 25 and 40. With no fix or a single one the list is empty.
    for (int i = 1; i < fixes.size(); ++i)
        colours.append(speedColourName((fixes[i - 1].knots + fixes[i].knots) / 2));
    return colours;
}

bool MapViewController::clickAt(const QPointF &point)
{
    QQuickItem *map = mapItem();
    // A plain route carries no moments to seek to, so it is refused before the map is asked.
    if (!map || _routeFixes.isEmpty())
        return false;
    QVariant index;
    QMetaObject::invokeMethod(map, "fixNear", Q_RETURN_ARG(QVariant, index), Q_ARG(QVariant, point.x()),
                              Q_ARG(QVariant, point.y()));
    // The map answers with a position in the route it was given, used here as an index into
    // _routeFixes, so both must keep the same order. A value outside the list counts as a miss.
    const int fix = index.toInt();
    if (fix < 0 || fix >= _routeFixes.size())
        return false;
    emit seekRequested(_routeFixes[fix].seconds);
    return true;
}

void MapViewController::mapClicked(qreal x, qreal y)
{
    clickAt(QPointF(x, y));
}

QList<MapCoordinate> MapViewController::routeFromSamples(const QList<UserDataPtr> &samples)
{
    QList<MapCoordinate> fixes;
    for (const UserDataPtr &sample : samples) {
        // Null samples and those without a valid fix are skipped, so positions in the result need
        // not match positions in samples.
        if (sample && sample->gpsValid() == QLatin1String("A"))
            fixes.append({sample->getGpsLat(), sample->getGpsLon()});
    }
    return fixes;
}

bool MapViewController::showsRoute() const
{
    return ui->showRouteCheckBox->isChecked();
}

void MapViewController::onShowRoute(bool on)
{
    // The stored route is left alone; only the map's property changes.
    if (QQuickItem *map = mapItem())
        map->setProperty("showRoute", on);
}

void MapViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A spontaneous hide is the window being minimised: it has not gone away.
    if (!event->spontaneous())
        viewDidDisappear();
}

void MapViewController::viewDidDisappear()
{
    // _mapButton is a QPointer and turns null if the button is destroyed first. The button is
    // shown before the signal, so receivers find it visible.
    if (_mapButton)
        _mapButton->show();
    emit didDisappear();
}

void MapViewController::regionWillChangeAnimated(bool)
{
    // Set until regionDidChangeAnimated clears it; gpsWithTimestamp reads it to decide whether to
    // follow the pin.
    _isChanging = true;
}

void MapViewController::regionDidChangeAnimated(bool)
{
    _isChanging = false;
}

void MapViewController::removeAnnotations()
{
    // The list and the pin drawn by the map are cleared together so that annotations() agrees with
    // what is shown.
    _annotations.clear();
    if (QQuickItem *map = mapItem())
        QMetaObject::invokeMethod(map, "removePin");
}

void MapViewController::addAnnotation(const std::shared_ptr<Annotation> &annotation)
{
    _annotations.append(annotation);
    const MapCoordinate at = annotation->coordinate();
    if (QQuickItem *map = mapItem())
        QMetaObject::invokeMethod(map, "showPin", Q_ARG(QVariant, at.latitude),
                                  Q_ARG(QVariant, at.longitude));
}

void MapViewController::setCenterCoordinate(const MapCoordinate &coordinate, bool animated)
{
    if (QQuickItem *map = mapItem())
        QMetaObject::invokeMethod(map, "setCenterCoordinate", Q_ARG(QVariant, coordinate.latitude),
                                  Q_ARG(QVariant, coordinate.longitude), Q_ARG(QVariant, animated));
}

void MapViewController::setRegion(const MapCoordinate &center, double latitudeDelta,
                                  double longitudeDelta)
{
    // The deltas are the full height and width in degrees around center, not half of them, as
    // fitRoute computes them.
    if (QQuickItem *map = mapItem())
        QMetaObject::invokeMethod(map, "setRegion", Q_ARG(QVariant, center.latitude),
                                  Q_ARG(QVariant, center.longitude), Q_ARG(QVariant, latitudeDelta),
                                  Q_ARG(QVariant, longitudeDelta));
}
