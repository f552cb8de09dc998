/*
 * Tests the map window by itself: samples, routes and clicks go in through its methods or as mouse
 * events, and the outcome is read back from the QML map, the widgets and the rendered picture, all
 * through MapFixture. Labels and the pin change at once, while centring is animated and the
 * picture may lag, so those two are awaited. Tests that depend on the view start with settled(),
 * because a sample that arrives while the map is moving does not centre it. Preferences go to a
 * temporary directory shared by the whole run.
 */
#include "AppDelegate.h"
#include "MapViewController.h"
#include "TileHosts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <thread>

namespace {

// Far apart, so a map still at one of these places cannot pass for centred on another.
constexpr MapCoordinate kSeoul { 37.5665, 126.9780 };
constexpr MapCoordinate kBusan { 35.1796, 129.0756 };
constexpr MapCoordinate kDaejeon { 36.3504, 127.3845 };
// In degrees; along a meridian this is about 0.11 m.
constexpr double kSameSpot = 1e-6;

const QString kGpsOn = QStringLiteral(":/images/gps_icon_gps_on.png");
const QString kGpsOff = QStringLiteral(":/images/gps_icon_gps_off.png");
const QString kKmh = QStringLiteral(":/images/gps_icon_speed_unit_kmh.png");
const QString kMph = QStringLiteral(":/images/gps_icon_speed_unit_mph.png");

// The map window with the speed unit kept here, as the playback service keeps it.
struct MapFixture {
    MapFixture()
    {
        // The window asks for the unit through the first function and reports a switch through the
        // second, so a test can set the field directly or read what a click made of it.
        window.setSpeedUnitSource([this] { return unit; }, [this](SpeedUnit u) { unit = u; });
        window.show();
    }

    // Evaluated in the map item's own context, so ids such as pin and route and the map's
    // properties resolve by bare name. On an error the result is an invalid QVariant, which
    // converts to 0, false or an empty string; the warning tells that apart from a real zero.
    QVariant qml(const QString &expression) const
    {
        QQuickItem *map = window.mapItem();
        QQmlExpression evaluation(QQmlEngine::contextForObject(map), map, expression);
        const QVariant value = evaluation.evaluate();
        if (evaluation.hasError())
            qWarning() << evaluation.error().toString();
        return value;
    }
    MapCoordinate center() const
    {
        return { qml(QStringLiteral("center.latitude")).toDouble(),
            qml(QStringLiteral("center.longitude")).toDouble() };
    }
    MapCoordinate pin() const
    {
        return { qml(QStringLiteral("pin.coordinate.latitude")).toDouble(),
            qml(QStringLiteral("pin.coordinate.longitude")).toDouble() };
    }
    bool pinShown() const { return qml(QStringLiteral("pin.visible")).toBool(); }
    bool centredOn(const MapCoordinate &at) const
    {
        const MapCoordinate c = center();
        return qAbs(c.latitude - at.latitude) < kSameSpot
            && qAbs(c.longitude - at.longitude) < kSameSpot;
    }
    // The name has to belong to a QLabel in the window, as the result of the search is used
    // directly.
    QString text(const char *name) const
    {
        return window.findChild<QLabel *>(QLatin1String(name))->text();
    }
    QToolButton *unitButton() const
    {
        return window.findChild<QToolButton *>(QStringLiteral("speedUnitButton"));
    }
    QCheckBox *showRoute() const
    {
        return window.findChild<QCheckBox *>(QStringLiteral("showRouteCheckBox"));
    }
    QQuickWidget *mapView() const
    {
        return window.findChild<QQuickWidget *>(QStringLiteral("mapView"));
    }
    // The texts are independent of the coordinate: the defaults spell out kSeoul and stay the same
    // when another place is passed.
    void sample(double knots, const MapCoordinate &at,
        const QString &latitude = QStringLiteral("N 37º 33' 59''"),
        const QString &longitude = QStringLiteral("E 126º 58' 40''"))
    {
        window.gpsWithTimestamp(QDateTime::currentDateTimeUtc(), knots, at, latitude, longitude);
    }
    // Pixels of the drawn map close to a colour.
    int pixelsLike(QColor colour) const
    {
        // The picture is in device pixels, so counts grow with the screen's scale. Callers
        // therefore compare with a modest lower bound or with zero, not with an exact number.
        const QImage picture = mapView()->grabFramebuffer();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor p = picture.pixelColor(x, y);
                // All three channels must be close, with room for blended edges: a red of 0xe0
                // (224) accepts 201 to 247.
                if (qAbs(p.red() - colour.red()) < 24 && qAbs(p.green() - colour.green()) < 24
                    && qAbs(p.blue() - colour.blue()) < 24)
                    ++count;
            }
        }
        return count;
    }

    // Declared before the window and so destroyed after it, because the window's callbacks read
    // and write this field.
    SpeedUnit unit = SpeedUnit::kmh;
    MapViewController window;
};

QImage shownImage(const QLabel *label)
{
    // QImage treats images of different formats as unequal even when they look alike, so both
    // sides of a comparison are brought to one format.
    return label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage iconImage(const QIcon &icon)
{
    // Both icons of a comparison are rendered at the same requested size, so a difference can come
    // from the picture alone.
    return icon.pixmap(QSize(96, 48)).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resourceImage(const QString &path)
{
    return QPixmap(path).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Waits until the window is drawn and the default region has been taken and has settled.
bool settled(MapFixture &map)
{
    // The order matters: the window has to be on screen before the map can become ready, and ready
    // before its centre means anything. Standing still is not enough as a last condition, since
    // the map also stands still before the move to the default region has begun; hence the check
    // of the centre with it. A step that times out ends the wait with false.
    return QTest::qWaitForWindowExposed(&map.window)
        && QTest::qWaitFor([&map] { return map.qml(QStringLiteral("mapReady")).toBool(); }, 10000)
        && QTest::qWaitFor(
            [&map] {
                return !map.window.isChanging() && map.centredOn(MapViewController::kDefaultCenter);
            },
            10000);
}

// Latitude and longitude are given as magnitudes, with the hemisphere in the letters. "A" marks a
// valid fix and "V" an invalid one, as in NMEA sentences. The speed keeps the value UserData
// starts with unless the caller sets it.
UserDataPtr fix(
    const char *valid, double latitude, const char *latDir, double longitude, const char *lonDir)
{
    auto sample = std::make_shared<UserData>();
    sample->setGpsValid(QString::fromLatin1(valid));
    sample->gpsLatitude = latitude;
    sample->setGpsLatDir(QString::fromLatin1(latDir));
    sample->gpsLongitude = longitude;
    sample->setGpsLonDir(QString::fromLatin1(lonDir));
    return sample;
}

}

// Lets QVariant carry the unit, which addColumn() and QFETCH need. The macro has to stand outside
// the unnamed namespace and ahead of the first use.
Q_DECLARE_METATYPE(SpeedUnit)

class MapViewControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void opensOnDefaultRegionWithNothingShown();
    // A slot ending in _data is not a test of its own: Qt Test calls it to fill the table for the
    // slot of the same name without the ending, which then runs once for each row.
    void speedFollowsUnit_data();
    void speedFollowsUnit();
    void switchingUnitRedrawsAtOnce();
    void withoutSpeedUnitSourceSpeedIsZeroAndUnitHasNoImage();
    void sampleMovesTheOnePinAndCentres();
    void clearLeavesNoPinAndEmptyReadouts();
    void noFixHidesThePinAndKeepsTheRoute();
    void sampleWithoutTextsStillMovesPin_data();
    void sampleWithoutTextsStillMovesPin();
    void sampleDuringCentringMovesPinWithoutRecentring();
    void sampleDuringUserDragLeavesMapWhereUserPutIt();
    void routeIsDrawnOnlyWhenAsked();
    void routeTakesOnlyValidFixes();
    void routeFixesAreTimedByTheirPlaceInTheList();
    void routeIsColouredBySpeed();
    void clickNearTheRouteSeeksToTheNearestFix_data();
    void clickNearTheRouteSeeksToTheNearestFix();
    void mouseClickOnTheRouteSeeks();
    void callsFromAnotherThreadLandOnMainThread();
    void closingShowsMapButtonAgain();
    void theRouteFillsTheView();
    void aTileServerThatCannotBeReachedIsNamedOverTheMap();
    void theWindowOpensWhollyOnTheScreen_data();
    void theWindowOpensWhollyOnTheScreen();

private:
    // Lives as long as the test object, so the preferences written in one test are still there for
    // the next.
    QTemporaryDir _settingsDir;
};

void MapViewControllerTest::initTestCase()
{
    QVERIFY(_settingsDir.isValid());
    QStandardPaths::setTestModeEnabled(true);
    // setPath() has no effect on QSettings objects that already exist, so it comes before the
    // first one is made. Both formats are redirected.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _settingsDir.path());
    QSettings preferences(kPreferencesName, kPreferencesName);
    // Stops the run before anything is written if the redirection did not take, as setPath() does
    // nothing for the native format on some platforms. Without this check the user's own
    // preferences would be overwritten.
    QVERIFY(preferences.fileName().startsWith(_settingsDir.path()));
    preferences.setValue(kMapPluginKey, QStringLiteral("itemsoverlay"));
}

void MapViewControllerTest::opensOnDefaultRegionWithNothingShown()
{
    MapFixture map;
    QVERIFY(settled(map));
    QCOMPARE(map.qml(QStringLiteral("plugin.name")).toString(), QStringLiteral("itemsoverlay"));
    QVERIFY(!map.pinShown());
    QVERIFY(map.window.annotations().isEmpty());
    QCOMPARE(shownImage(map.window.findChild<QLabel *>(QStringLiteral("gpsImageView"))),
        resourceImage(kGpsOff));
    QCOMPARE(map.text("gpsLatitudeLabel"), QString());
    QCOMPARE(map.text("gpsLongitudeLabel"), QString());
    QCOMPARE(map.text("speedLabel"), QString());
    // The default region is 0.01 degrees high.
    const double north
        = map.qml(QStringLiteral("visibleRegion.boundingGeoRectangle().topLeft.latitude"))
              .toDouble();
    const double south
        = map.qml(QStringLiteral("visibleRegion.boundingGeoRectangle().bottomLeft.latitude"))
              .toDouble();
    // The view may show more than the region it was given, but not less. The lower bound leaves
    // 1e-6 for rounding, and the upper one catches a map that is still zoomed far out.
    QVERIFY2(north - south >= 0.01 - 1e-6 && north - south < 0.05,
        qPrintable(QString::number(north - south)));
}

void MapViewControllerTest::speedFollowsUnit_data()
{
    QTest::addColumn<double>("knots");
    QTest::addColumn<SpeedUnit>("unit");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("unitImage");

    // The speed is rounded to the nearest whole number, not cut off: 10 knots are 18.52 km/h,
    // shown as 19, and 11.5 mph, shown as 12. 100 knots are 185.2 km/h and show that rounding also
    // goes down.
    QTest::newRow("10 knots in km/h") << 10.0 << SpeedUnit::kmh << "19" << kKmh;
    QTest::newRow("10 knots in mph") << 10.0 << SpeedUnit::mph << "12" << kMph;
    QTest::newRow("standing") << 0.0 << SpeedUnit::kmh << "0" << kKmh;
    QTest::newRow("100 knots in km/h") << 100.0 << SpeedUnit::kmh << "185" << kKmh;
}

void MapViewControllerTest::speedFollowsUnit()
{
    QFETCH(double, knots);
    QFETCH(SpeedUnit, unit);
    QFETCH(QString, shown);
    QFETCH(QString, unitImage);

    MapFixture map;
    // Set before the sample, because the unit is looked up when the speed is drawn. The labels are
    // filled before sample() returns, so this test needs neither settled() nor a retry.
    map.unit = unit;
    map.sample(knots, kSeoul);
    QCOMPARE(map.text("speedLabel"), shown);
    QCOMPARE(iconImage(map.unitButton()->icon()), iconImage(QIcon(unitImage)));
}

// One sample serves all three readings: a click has to redraw the speed from the knots the window
// has kept, without waiting for the next sample.
void MapViewControllerTest::switchingUnitRedrawsAtOnce()
{
    MapFixture map;
    map.sample(10, kSeoul);
    QCOMPARE(map.text("speedLabel"), QStringLiteral("19"));

    QTest::mouseClick(map.unitButton(), Qt::LeftButton);
    QCOMPARE(map.unit, SpeedUnit::mph);
    QCOMPARE(map.text("speedLabel"), QStringLiteral("12"));
    QCOMPARE(iconImage(map.unitButton()->icon()), iconImage(QIcon(kMph)));

    QTest::mouseClick(map.unitButton(), Qt::LeftButton);
    QCOMPARE(map.unit, SpeedUnit::kmh);
    QCOMPARE(map.text("speedLabel"), QStringLiteral("19"));
    QCOMPARE(iconImage(map.unitButton()->icon()), iconImage(QIcon(kKmh)));
}

// With no source there is no unit to convert to, so 10 knots are shown as 0 while currentSpeed()
// still gives 10. The window is never shown, and the invalid time and empty texts must be accepted
// too.
void MapViewControllerTest::withoutSpeedUnitSourceSpeedIsZeroAndUnitHasNoImage()
{
    MapViewController window;
    window.gpsWithTimestamp(QDateTime(), 10, kSeoul, QString(), QString());
    auto *label = window.findChild<QLabel *>(QStringLiteral("speedLabel"));
    auto *button = window.findChild<QToolButton *>(QStringLiteral("speedUnitButton"));
    QCOMPARE(label->text(), QStringLiteral("0"));
    QVERIFY(button->icon().isNull());

    // A switch with no source behind it has to leave both the text and the kept speed as they
    // were.
    window.onSpeedUnit();
    QCOMPARE(label->text(), QStringLiteral("0"));
    QCOMPARE(window.currentSpeed(), 10.0);
}

void MapViewControllerTest::sampleMovesTheOnePinAndCentres()
{
    MapFixture map;
    QVERIFY(settled(map));

    map.sample(10, kSeoul, QStringLiteral("N 37º 33' 59''"), QStringLiteral("E 126º 58' 40''"));
    QCOMPARE(shownImage(map.window.findChild<QLabel *>(QStringLiteral("gpsImageView"))),
        resourceImage(kGpsOn));
    QCOMPARE(map.text("gpsLatitudeLabel"), QStringLiteral("N 37º 33' 59''"));
    QCOMPARE(map.text("gpsLongitudeLabel"), QStringLiteral("E 126º 58' 40''"));
    QVERIFY(map.pinShown());
    // Exact and without a retry: the pin takes the sample's coordinate at once, while the map
    // follows by animation and is awaited below.
    QCOMPARE(map.pin().latitude, kSeoul.latitude);
    QCOMPARE(map.pin().longitude, kSeoul.longitude);
    QTRY_VERIFY(map.centredOn(kSeoul));

    const double zoom = map.qml(QStringLiteral("zoomLevel")).toDouble();
    // The second sample has to find the map at rest, or it would move the pin without centring the
    // map.
    QTRY_VERIFY(!map.window.isChanging());
    map.sample(20, kBusan);
    // Still one annotation after two samples: the second sample does not leave the first one's pin
    // behind.
    QCOMPARE(map.window.annotations().size(), 1);
    QCOMPARE(map.window.annotations().first()->coordinate().latitude, kBusan.latitude);
    QCOMPARE(map.pin().longitude, kBusan.longitude);
    QTRY_VERIFY(map.centredOn(kBusan));
    QCOMPARE(map.qml(QStringLiteral("zoomLevel")).toDouble(), zoom);
    // The pin is drawn, in its red.
    QTRY_VERIFY(map.pixelsLike(QColor(0xe0, 0x31, 0x2b)) > 50);
}

void MapViewControllerTest::clearLeavesNoPinAndEmptyReadouts()
{
    MapFixture map;
    QVERIFY(settled(map));
    map.sample(10, kSeoul);
    QTRY_VERIFY(!map.window.isChanging() && map.centredOn(kSeoul));
    map.sample(12, kBusan);
    QTRY_VERIFY(map.centredOn(kBusan));
    QTRY_VERIFY(map.pixelsLike(QColor(0xe0, 0x31, 0x2b)) > 50);

    map.window.clear();
    QVERIFY(!map.pinShown());
    QVERIFY(map.window.annotations().isEmpty());
    QCOMPARE(shownImage(map.window.findChild<QLabel *>(QStringLiteral("gpsImageView"))),
        resourceImage(kGpsOff));
    QCOMPARE(map.text("speedLabel"), QString());
    QCOMPARE(map.text("gpsLatitudeLabel"), QString());
    QCOMPARE(map.text("gpsLongitudeLabel"), QString());
    // Awaited, unlike the checks above, since the picture may lag behind the state of the items.
    QTRY_COMPARE(map.pixelsLike(QColor(0xe0, 0x31, 0x2b)), 0);
    // The last speed and the unit stay for the next redraw.
    QCOMPARE(map.window.currentSpeed(), 12.0);
    QCOMPARE(iconImage(map.unitButton()->icon()), iconImage(QIcon(kKmh)));
}

// Unlike clear(), which empties the labels and drops the route, showNoFix() stands for a moment
// without reception in a recording that is still loaded. The labels say so in words, and the route
// stays.
void MapViewControllerTest::noFixHidesThePinAndKeepsTheRoute()
{
    MapFixture map;
    QVERIFY(settled(map));
    // The list type is spelled out because setRoute() also takes a list of RouteFix.
    map.window.setRoute(QList<MapCoordinate>{kSeoul, kBusan});
    map.sample(10, kSeoul);
    QTRY_VERIFY(map.pixelsLike(QColor(0xe0, 0x31, 0x2b)) > 50);

    map.window.showNoFix();
    QVERIFY(!map.pinShown());
    QCOMPARE(shownImage(map.window.findChild<QLabel *>(QStringLiteral("gpsImageView"))), resourceImage(kGpsOff));
    QCOMPARE(map.text("gpsLatitudeLabel"), QStringLiteral("No fix"));
    QCOMPARE(map.text("gpsLongitudeLabel"), QString());
    QCOMPARE(map.text("speedLabel"), QStringLiteral("--"));
    QCOMPARE(map.window.route().size(), 2);
    QTRY_COMPARE(map.pixelsLike(QColor(0xe0, 0x31, 0x2b)), 0);
}

void MapViewControllerTest::sampleWithoutTextsStillMovesPin_data()
{
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");

    QTest::newRow("no latitude") << QString() << QStringLiteral("E 129º 4' 32''");
    QTest::newRow("no longitude") << QStringLiteral("N 35º 10' 46''") << QString();
    QTest::newRow("neither") << QString() << QString();
}

// The texts feed the labels and the coordinate feeds the pin, so a missing text blanks its own
// label and must not hold back the pin or the centring.
void MapViewControllerTest::sampleWithoutTextsStillMovesPin()
{
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);

    MapFixture map;
    QVERIFY(settled(map));
    map.sample(10, kSeoul);
    QTRY_VERIFY(!map.window.isChanging());

    map.sample(10, kBusan, latitude, longitude);
    QCOMPARE(map.text("gpsLatitudeLabel"), latitude);
    QCOMPARE(map.text("gpsLongitudeLabel"), longitude);
    QVERIFY(map.pinShown());
    QCOMPARE(map.pin().latitude, kBusan.latitude);
    QTRY_VERIFY(map.centredOn(kBusan));
}

void MapViewControllerTest::sampleDuringCentringMovesPinWithoutRecentring()
{
    MapFixture map;
    QVERIFY(settled(map));

    map.sample(10, kSeoul);
    // The second sample has to fall inside the animation, so the start of the animation is awaited
    // first.
    QTRY_VERIFY(map.window.isChanging());
    map.sample(10, kBusan);
    QCOMPARE(map.pin().latitude, kBusan.latitude);

    // The running centring ends on the first sample, and nothing moves the map after it.
    QTRY_VERIFY(!map.window.isChanging());
    QVERIFY(map.centredOn(kSeoul));
    // Time for a late centring on kBusan to show itself, which a check made at once would miss.
    QTest::qWait(600);
    QVERIFY(map.centredOn(kSeoul));

    // Skipping the centring does not last: the next sample that finds the map at rest centres it
    // again.
    map.sample(10, kDaejeon);
    QTRY_VERIFY(map.centredOn(kDaejeon));
}

void MapViewControllerTest::sampleDuringUserDragLeavesMapWhereUserPutIt()
{
    MapFixture map;
    QVERIFY(settled(map));
    map.sample(10, kSeoul);
    QTRY_VERIFY(!map.window.isChanging() && map.centredOn(kSeoul));

    QWidget *view = map.mapView();
    const QPoint start = view->rect().center();
    // The events go straight to the widget one at a time, so the button can stay down between them
    // while a sample comes in.
    const auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Small steps with pauses between them, which the map takes for a drag: ten steps of (8, 4)
    // end at (80, 40).
    for (int step = 1; step <= 10; ++step) {
        QTest::qWait(20);
        send(QEvent::MouseMove, start + QPoint(8 * step, 4 * step), Qt::LeftButton);
    }
    QTRY_VERIFY(map.window.isChanging());
    // Read with the button still down. The sample below must leave the centre exactly here, though
    // its pin moves.
    const MapCoordinate dragged = map.center();
    QVERIFY(!map.centredOn(kSeoul));

    map.sample(10, kBusan);
    QCOMPARE(map.pin().latitude, kBusan.latitude);
    QTest::qWait(100);
    QVERIFY(map.centredOn(dragged));

    // Held still before letting go, so the drag ends without a flick.
    QTest::qWait(300);
    // Let go at (80, 40), the place of the last move, so the release adds no movement of its own.
    send(QEvent::MouseButtonRelease, start + QPoint(80, 40), Qt::NoButton);
    QTRY_VERIFY(!map.window.isChanging());
    // The centring skipped during the drag is not made up for once the drag is over.
    QVERIFY(!map.centredOn(kBusan));

    map.sample(10, kDaejeon);
    QTRY_VERIFY(map.centredOn(kDaejeon));
}

void MapViewControllerTest::routeIsDrawnOnlyWhenAsked()
{
    const QColor routeColour(0x2f, 0x6f, 0xd6);
    MapFixture map;
    QVERIFY(settled(map));
    const QList<MapCoordinate> fixes { { 47.4030, -122.2550 }, { 47.4056, -122.2523 },
        { 47.4080, -122.2500 } };
    // Set while the box is unticked: the window keeps the route, and ticking the box later shows
    // it without a second call.
    map.window.setRoute(fixes);

    QVERIFY(!map.showRoute()->isChecked());
    QVERIFY(!map.qml(QStringLiteral("route.visible")).toBool());
    // Gives a route drawn by mistake time to appear before its absence is counted.
    QTest::qWait(100);
    QCOMPARE(map.pixelsLike(routeColour), 0);

    map.showRoute()->click();
    QVERIFY(map.window.showsRoute());
    QVERIFY(map.qml(QStringLiteral("route.visible")).toBool());
    QCOMPARE(map.qml(QStringLiteral("route.path.length")).toInt(), 3);
    QCOMPARE(map.qml(QStringLiteral("route.path[2].latitude")).toDouble(), 47.4080);
    QTRY_VERIFY(map.pixelsLike(routeColour) > 50);

    // A cleared map has no recording, so no route either.
    map.window.clear();
    QVERIFY(map.window.route().isEmpty());
    QTRY_COMPARE(map.pixelsLike(routeColour), 0);
}

void MapViewControllerTest::routeTakesOnlyValidFixes()
{
    // Of the five samples, the one marked "V" and the null one are dropped, which leaves three.
    // South and west turn negative: 33.9 S becomes -33.9 and 74.0 W becomes -74.0.
    const QList<UserDataPtr> samples { fix("A", 37.5, "N", 127.0, "E"), fix("V", 1, "N", 1, "E"),
        nullptr, fix("A", 33.9, "S", 151.2, "E"), fix("A", 40.7, "N", 74.0, "W") };
    const QList<MapCoordinate> route = MapViewController::routeFromSamples(samples);
    QCOMPARE(route.size(), 3);
    QCOMPARE(route[0].latitude, 37.5);
    QCOMPARE(route[1].latitude, -33.9);
    QCOMPARE(route[2].longitude, -74.0);
}

void MapViewControllerTest::routeFixesAreTimedByTheirPlaceInTheList()
{
    auto fast = fix("A", 37.5, "N", 127.0, "E");
    fast->gpsSpeed = 30;
    const QList<UserDataPtr> samples { fix("A", 37.4, "N", 127.0, "E"), fix("V", 1, "N", 1, "E"),
        nullptr, fast };
    // Four samples spread over 8 s make 2 s for each place in the list. The invalid and the null
    // sample give no fix but still hold their places, so the fix at index 3 is at 3 * 2 = 6 s, not
    // at 2 s.
    const QList<RouteFix> route = routeFixesFromSamples(samples, 8.0);
    QCOMPARE(route.size(), 2);
    QCOMPARE(route[0].seconds, 0.0);
    QCOMPARE(route[1].seconds, 6.0);
    QCOMPARE(route[1].knots, 30.0);
    QCOMPARE(route[1].at.latitude, 37.5);
}

namespace {

// Three fixes across the default region, at 0, 10 and 20 s.
QList<RouteFix> drive(double firstKnots, double secondKnots, double thirdKnots)
{
    // The fields are the position, the speed in knots and the time in seconds.
    return { { { 47.4030, -122.2550 }, firstKnots, 0 }, { { 47.4056, -122.2523 }, secondKnots, 10 },
        { { 47.4080, -122.2500 }, thirdKnots, 20 } };
}

// Where the route's fix number `fix` is drawn, in the map's pixels.
QPointF pixelOf(const MapFixture &map, int fix)
{
    // The route has to be set first, since the position is read from its path. Passing false keeps
    // the map from discarding points outside the view. The result goes stale as soon as the map
    // moves.
    return map.qml(QStringLiteral("fromCoordinate(route.path[%1], false)").arg(fix)).toPointF();
}

}

void MapViewControllerTest::routeIsColouredBySpeed()
{
    MapFixture map;
    QVERIFY(settled(map));
    map.showRoute()->click();
    // One km/h in knots, the unit of a route's speeds, so 120 * kmh is about 64.8 knots.
    const double kmh = 1 / 1.852;
    // Each stretch takes the mean of its two ends: 0 and 0 km/h, then 0 and 120 km/h.
    map.window.setRoute(drive(0, 0, 120 * kmh));
    // Three fixes make two stretches. The first has a mean of 0 km/h and is green, the second a
    // mean of (0 + 120) / 2 = 60 km/h and is yellow.
    const QStringList expected { QStringLiteral("#2eb82e"), QStringLiteral("#f2d21b") };
    QCOMPARE(MapViewController::segmentColours(map.window.routeFixes()), expected);
    QCOMPARE(map.qml(QStringLiteral("segmentColours()")).toStringList(), expected);
    // With speeds known, the coloured stretches take the place of the single line, so that line is
    // hidden although the box is ticked.
    QVERIFY(!map.qml(QStringLiteral("route.visible")).toBool());
    QTRY_VERIFY(map.pixelsLike(QColor(0xf2, 0xd2, 0x1b)) > 30);
    QTRY_VERIFY(map.pixelsLike(QColor(0x2e, 0xb8, 0x2e)) > 30);

    // A route without speeds is drawn in one colour again.
    map.window.setRoute(QList<MapCoordinate> { { 47.4030, -122.2550 }, { 47.4080, -122.2500 } });
    QCOMPARE(map.qml(QStringLiteral("segmentColours()")).toStringList(), QStringList());
    QVERIFY(map.qml(QStringLiteral("route.visible")).toBool());
    QTRY_COMPARE(map.pixelsLike(QColor(0xf2, 0xd2, 0x1b)), 0);
}

void MapViewControllerTest::clickNearTheRouteSeeksToTheNearestFix_data()
{
    // A nearFix of -1 selects a point between two fixes, not an index. A seekTo of -1 means that
    // the click must not seek; a time of 0 is a real target, the first fix.
    QTest::addColumn<int>("nearFix");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<bool>("showRoute");
    QTest::addColumn<double>("seekTo");
    QTest::newRow("on the first fix") << 0 << QPointF(0, 0) << true << 0.0;
    // The offset (4, -3) is 5 pixels away from the fix, close enough to count as a click on it.
    QTest::newRow("a few pixels beside the middle fix") << 1 << QPointF(4, -3) << true << 10.0;
    // The click snaps to a fix instead of interpolating: a third of the way from 10 s to 20 s
    // would be 13.3 s, but the middle fix is the nearer one, so the answer is 10 s.
    QTest::newRow("on the line a little after the middle fix") << -1 << QPointF(0, 0) << true << 10.0;
    QTest::newRow("far from the line") << 1 << QPointF(40, -40) << true << -1.0;
    QTest::newRow("on the last fix of a hidden route") << 2 << QPointF(0, 0) << false << -1.0;
}

void MapViewControllerTest::clickNearTheRouteSeeksToTheNearestFix()
{
    QFETCH(int, nearFix);
    QFETCH(QPointF, offset);
    QFETCH(bool, showRoute);
    QFETCH(double, seekTo);
    MapFixture map;
    QVERIFY(settled(map));
    if (showRoute)
        map.showRoute()->click();
    const QList<RouteFix> fixes = drive(10, 20, 30);
    map.window.setRoute(fixes);
    QSignalSpy seeks(&map.window, &MapViewController::seekRequested);

    // -1: a third of the way from the middle fix to the last, on the line itself.
    const QPointF middle = pixelOf(map, 1);
    const QPointF at = nearFix >= 0 ? pixelOf(map, nearFix) + offset : middle + (pixelOf(map, 2) - middle) / 3;
    // The return value tells whether the click was taken and has to agree with the signal checked
    // below. No wait separates this call from the pixel positions above, so the map cannot move in
    // between.
    QCOMPARE(map.window.clickAt(at), seekTo >= 0);
    if (seekTo < 0) {
        QCOMPARE(seeks.count(), 0);
        return;
    }
    QCOMPARE(seeks.count(), 1);
    QCOMPARE(seeks.first().first().toDouble(), seekTo);
}

void MapViewControllerTest::mouseClickOnTheRouteSeeks()
{
    MapFixture map;
    QVERIFY(settled(map));
    map.showRoute()->click();
    const QList<RouteFix> fixes = drive(10, 20, 30);
    map.window.setRoute(fixes);
    QSignalSpy seeks(&map.window, &MapViewController::seekRequested);

    // Sent through the widget as a user's click is, where the test before calls clickAt() itself.
    // toPoint() rounds to whole pixels, so the click may be up to half a pixel off in each
    // direction.
    QTest::mouseClick(map.mapView(), Qt::LeftButton, Qt::NoModifier, pixelOf(map, 2).toPoint());
    QTRY_COMPARE(seeks.count(), 1);
    QCOMPARE(seeks.first().first().toDouble(), 20.0);
}

// Calls made on a worker thread have to be queued to the main thread, where the widgets live, and
// must not block the caller: join() would never return if the worker were waiting for the main
// thread's event loop.
void MapViewControllerTest::callsFromAnotherThreadLandOnMainThread()
{
    MapFixture map;
    std::thread worker(
        [&map] { map.sample(10, kSeoul, QStringLiteral("N 1"), QStringLiteral("E 2")); });
    worker.join();
    // Still empty, because join() runs no events. A text here would mean that the worker had
    // touched the label itself. The retry on the next line runs the event loop, which delivers the
    // queued call.
    QCOMPARE(map.text("gpsLatitudeLabel"), QString());
    QTRY_COMPARE(map.text("gpsLatitudeLabel"), QStringLiteral("N 1"));
    QVERIFY(map.pinShown());

    std::thread clearer([&map] { map.window.clear(); });
    clearer.join();
    QTRY_VERIFY(!map.pinShown());
    QCOMPARE(map.text("gpsLatitudeLabel"), QString());
}

void MapViewControllerTest::closingShowsMapButtonAgain()
{
    // Declared before the fixture, so the button is still alive when the window that was given a
    // pointer to it is destroyed.
    QPushButton mapButton;
    // Hidden at the start, so that only the closing window can have brought it back.
    mapButton.hide();
    MapFixture map;
    map.window.setMapButton(&mapButton);
    QVERIFY(QTest::qWaitForWindowExposed(&map.window));
    QSignalSpy disappeared(&map.window, &MapViewController::didDisappear);

    map.window.close();
    // Both checks come straight after close() without a retry: the signal and the button have to
    // be dealt with before it returns.
    QCOMPARE(disappeared.count(), 1);
    QVERIFY(!mapButton.isHidden());
}


// A route is shown whole, at a zoom that makes it fill most of the view, wherever it is.
void MapViewControllerTest::theRouteFillsTheView()
{
    MapFixture map;
    QVERIFY(settled(map));
    const QList<MapCoordinate> fixes {{37.5600, 126.9700}, {37.5650, 126.9800}, {37.5720, 126.9905}};
    map.window.setRoute(fixes);
    map.showRoute()->click();
    QTRY_VERIFY(!map.window.isChanging() && map.qml(QStringLiteral("zoomLevel")).toDouble() > 0);
    const auto at = [&](const MapCoordinate &fix) {
        // Fixed notation with six decimals writes these four-decimal coordinates without loss and
        // never with an exponent.
        return map.qml(QStringLiteral("fromCoordinate(QtPositioning.coordinate(%1, %2), false)")
                           .arg(fix.latitude, 0, 'f', 6)
                           .arg(fix.longitude, 0, 'f', 6))
            .toPointF();
    };
    // The lambda is called inside the macro, so each attempt computes the pixel positions again
    // while the map is still moving to fit the route.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QQuickItem *item = map.window.mapItem();
            const QPointF first = at(fixes.first());
            const QPointF last = at(fixes.last());
            const QRectF view(0, 0, item->width(), item->height());
            // The first fix lies south-west of the last. Screen y grows downwards, so the
            // rectangle between them starts out with a negative height, and normalized() puts that
            // right before it is compared with the view.
            const QRectF route = QRectF(first, last).normalized();
            // Inside the view, and as wide or as tall as more than half of it.
            return view.contains(route) && (route.width() > view.width() / 2 || route.height() > view.height() / 2);
        }(),
        10000);
    QTRY_VERIFY(map.pixelsLike(QColor(0x2f, 0x6f, 0xd6)) > 200);
    // A sample on the route leaves the route where it is.
    const double zoom = map.qml(QStringLiteral("zoomLevel")).toDouble();
    const MapCoordinate centre = map.center();
    // Without a route on show, a sample away from the centre would move the map to itself, as the
    // tests above expect. Here the fitted view takes precedence.
    map.sample(20, fixes[1]);
    QTest::qWait(600);
    QCOMPARE(map.qml(QStringLiteral("zoomLevel")).toDouble(), zoom);
    QVERIFY(std::abs(map.center().latitude - centre.latitude) < 1e-9);
}

// With the tile server out of reach the map says so, and why; once it answers, the words go.
void MapViewControllerTest::aTileServerThatCannotBeReachedIsNamedOverTheMap()
{
    // The preferences are written before each window is made, so that the window starts out with
    // the host it is meant to meet.
    QVERIFY(tilehosts::preferUnreachableHost());
    QSettings preferences(kPreferencesName, kPreferencesName);
    {
        // The inner block ends the first window before the second server is set up, so the two
        // never share the preferences.
        MapFixture map;
        QVERIFY(QTest::qWaitForWindowExposed(&map.window));
        QTRY_VERIFY_WITH_TIMEOUT(!map.window.notice().isEmpty(), 15000);
        QVERIFY2(map.window.notice().contains(QLatin1String("cannot be reached")), qPrintable(map.window.notice()));
        QVERIFY(map.qml(QStringLiteral("noticeBox.visible")).toBool());
    }

    // A server that answers every request with an empty page.
    QTcpServer server;
    // With no port given, the system picks a free one; serverPort() puts it into the address
    // further down.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, [&server] {
        // One newConnection signal may stand for several waiting connections, so they are taken
        // until none is left. The sockets are children of the server and go with it.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                // Closes only after the pending bytes have been written, so the reply is not cut
                // short.
                socket->disconnectFromHost();
            });
        }
    });
    preferences.setValue(kMapTileHostKey, QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort()));
    MapFixture map;
    QVERIFY(QTest::qWaitForWindowExposed(&map.window));
    // That a notice stays away cannot be awaited, so the window gets a fixed time in which one
    // could appear.
    QTest::qWait(1500);
    QCOMPARE(map.window.notice(), QString());
    QVERIFY(!map.qml(QStringLiteral("noticeBox.visible")).toBool());
    // The preferences outlast this test, so the plugin without tiles is put back and the local
    // server's address removed before the next one.
    preferences.setValue(kMapPluginKey, QStringLiteral("itemsoverlay"));
    preferences.remove(kMapTileHostKey);
}

void MapViewControllerTest::theWindowOpensWhollyOnTheScreen_data()
{
    QTest::addColumn<QRect>("mainWindow");
    // The main window ends at x = 40 + 1000 - 1 = 1039, which leaves room for the map on a wide
    // enough screen. In the other two rows it ends at 1899, where a narrower screen has no room
    // left, and the map has to be moved to stay visible.
    QTest::newRow("room on the right") << QRect(40, 40, 1000, 640);
    QTest::newRow("at the right edge") << QRect(900, 100, 1000, 640);
    QTest::newRow("low on the screen, filling it across") << QRect(0, 700, 1900, 360);
}

void MapViewControllerTest::theWindowOpensWhollyOnTheScreen()
{
    QFETCH(QRect, mainWindow);
    QWidget main;
    main.setGeometry(mainWindow);
    main.show();
    // Shown before the map is placed, so that the main window has its real position and screen to
    // be placed against.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    MapViewController map;
    map.placeBeside(&main);
    map.show();
    QVERIFY(QTest::qWaitForWindowExposed(&map));
    // The available area leaves out panels and task bars, where the system reserves such space.
    const QRect screen = main.screen()->availableGeometry();
    // frameGeometry() includes the title bar and borders, so these have to fit as well. The
    // message gives the position and size the window ended up with.
    QVERIFY2(screen.contains(map.frameGeometry()),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(map.frameGeometry().x()).arg(map.frameGeometry().y())
                            .arg(map.frameGeometry().width()).arg(map.frameGeometry().height())));
    // Beside the main window when there is room for it.
    if (mainWindow.right() + map.width() < screen.right())
        QVERIFY(map.geometry().left() > mainWindow.right());
}

// Makes a QApplication and runs the slots in the order of their declaration. The moc file has to
// be included after it because the class with Q_OBJECT is declared in this source file, not in a
// header.
QTEST_MAIN(MapViewControllerTest)
#include "mapviewcontroller_test.moc"
